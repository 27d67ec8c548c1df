#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "base/Time.h"
#include "hub/PrivateChannel.h"
#include "model/DeviceKind.h"

// Code offer payload (kind codeOffer), exactly 38 bytes:
//   0 version 01 · 1 device ordinal · 2 secret (32) · 34 age of lastUsed (4, FF FF FF FF = none)

namespace voltaro {

// A phone's proposal to move this Mac onto the secret it already uses.
struct CodeOffer {
  std::vector<std::uint8_t> secret;  // 32 bytes
  DeviceKind device = DeviceKind::iPhone;
  std::optional<AbsoluteTime> lastUsed;

  bool operator==(const CodeOffer&) const = default;
};

inline constexpr std::size_t kCodeOfferPayloadSizeInBytes = 38;
inline constexpr std::uint8_t kCodeOfferVersion = 0x01;
// An offer whose message time is this old or older is refused.
inline constexpr double kCodeOfferLifetimeSeconds = 120;

// The phone's side; none unless the secret is 32 bytes.
std::optional<std::vector<std::uint8_t>> encodeCodeOfferPayload(const CodeOffer& offer, AbsoluteTime now);
// None unless exactly 38 bytes, version 1 and a known device ordinal.
std::optional<CodeOffer> decodeCodeOfferPayload(std::span<const std::uint8_t> payload, AbsoluteTime messageTime);

// Opens a codeOffer message younger than 120 seconds and decodes it.
std::optional<CodeOffer> openCodeOffer(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                       const PrivateChannel& channel);
// The same, saying why an offer was refused.
std::variant<CodeOffer, Refusal> openCodeOfferOrRefusal(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                                        const PrivateChannel& channel);

}  // namespace voltaro
