#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/Time.h"
#include "model/DeviceReport.h"

// The phone's side of the payloads the Mac only reads or only writes.

namespace voltaro::phone {

inline constexpr std::uint8_t kReportVersion1 = 1;  // no device byte: always an iPhone
inline constexpr std::uint8_t kReportVersion2 = 2;

// The report payload against `now`. Version 1 has no device byte and so only
// speaks for an iPhone: none for another device or an unknown version.
std::optional<std::vector<std::uint8_t>> encodeReportPayload(const DeviceReport& report, AbsoluteTime now,
                                                             std::uint8_t version = kReportVersion2);

// Walks the family payload's sections; none for a wrong first byte, an
// unknown section tag or kind, or a section cut short.
std::optional<Family> decodeFamilyPayload(std::span<const std::uint8_t> payload, AbsoluteTime messageTime);

}  // namespace voltaro::phone
