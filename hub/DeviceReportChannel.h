#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "base/Time.h"
#include "hub/PrivateChannel.h"
#include "model/DeviceReport.h"

namespace voltaro {

// Opens a phoneReport message and reads its report payload against the
// message time; none when it does not open or is malformed.
std::optional<DeviceReport> openReport(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                       const PrivateChannel& channel);
// The same, saying why a report was refused.
std::variant<DeviceReport, Refusal> openReportOrRefusal(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                                        const PrivateChannel& channel);

}  // namespace voltaro
