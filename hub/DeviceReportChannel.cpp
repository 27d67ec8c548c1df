#include "hub/DeviceReportChannel.h"

#include "model/LinkPayloads.h"

namespace voltaro {

std::optional<DeviceReport> openReport(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                       const PrivateChannel& channel) {
  const auto message = channel.open(sealed, MessageKind::phoneReport, now);
  if (!message) return std::nullopt;
  return decodeReportPayload(message->payload, message->time);
}

}  // namespace voltaro
