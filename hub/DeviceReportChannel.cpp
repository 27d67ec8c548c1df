/*
 * Opens a sealed phone report in two steps, the channel first and the payload decoder second, each
 * with its own Refusal. openReport takes the same path and drops the reason. The decoder works
 * from the message time, not the time of arrival.
 */
#include "hub/DeviceReportChannel.h"

#include "model/LinkPayloads.h"

namespace voltaro {

std::optional<DeviceReport> openReport(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                       const PrivateChannel& channel) {
  auto opened = openReportOrRefusal(sealed, now, channel);
  if (auto* report = std::get_if<DeviceReport>(&opened)) return std::move(*report);
  return std::nullopt;
}

std::variant<DeviceReport, Refusal> openReportOrRefusal(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                                        const PrivateChannel& channel) {
  const auto message = channel.open(sealed, MessageKind::phoneReport, now);
  if (!message) return Refusal::doesNotOpen;
  auto report = decodeReportPayload(message->payload, message->time);
  if (!report) return Refusal::malformed;
  return std::move(*report);
}

}  // namespace voltaro
