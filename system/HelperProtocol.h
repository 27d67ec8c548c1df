#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace voltaro {

// Messages between the application and its helper, one datagram each:
//   request  = kind (1 byte), value (1 byte)
//     kind 0x01 setLowPowerMode, value 0x00 off / 0x01 on
//     kind 0x02 setChargeLimit,  value the limit, 1–100 (100 = no limit)
//   reply    = 0x00 false / 0x01 true
// Anything else is malformed.
inline constexpr std::size_t kHelperRequestSizeInBytes = 2;
inline constexpr std::size_t kHelperReplySizeInBytes = 1;
inline constexpr std::uint8_t kSetLowPowerModeKind = 0x01;
inline constexpr std::uint8_t kSetChargeLimitKind = 0x02;

struct SetLowPowerModeRequest {
  bool on = false;
  bool operator==(const SetLowPowerModeRequest&) const = default;
};

struct SetChargeLimitRequest {
  std::uint8_t limit = 100;
  bool operator==(const SetChargeLimitRequest&) const = default;
};

using HelperRequest = std::variant<SetLowPowerModeRequest, SetChargeLimitRequest>;

std::vector<std::uint8_t> encodeHelperRequest(const HelperRequest& request);
// None for a wrong length, an unknown kind or a value out of range.
std::optional<HelperRequest> decodeHelperRequest(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encodeHelperReply(bool value);
std::optional<bool> decodeHelperReply(std::span<const std::uint8_t> bytes);

}  // namespace voltaro
