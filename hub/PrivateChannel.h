#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "hub/Pairing.h"

// Sealed message: nonce(12) ‖ ChaCha20-Poly1305 ciphertext of
// [milliseconds since 1970 as u64 big-endian (8) ‖ payload(p)] ‖ tag(16);
// 36 + p bytes. The associated data is the kind's text. See docs/link-format.md.

namespace voltaro {

// Cases in ordinal order; the case name is also the authenticated text.
enum class MessageKind : std::uint8_t { reading = 0, list = 1, family = 2, codeOffer = 3, phoneReport = 4 };

std::string_view authenticatedText(MessageKind kind);
std::optional<MessageKind> messageKindFromName(std::string_view name);

inline constexpr std::size_t kChannelKeySizeInBytes = 32;
inline constexpr std::size_t kNonceSizeInBytes = 12;
inline constexpr std::size_t kTagSizeInBytes = 16;
inline constexpr std::size_t kMessageTimeSizeInBytes = 8;
// Nonce and tag around an empty plaintext.
inline constexpr std::size_t kSealedOverheadInBytes = kNonceSizeInBytes + kTagSizeInBytes;

// Why a written message was refused, for the log.
enum class Refusal { doesNotOpen, tooOld, malformed };
std::string_view describe(Refusal refusal);

struct OpenedMessage {
  std::vector<std::uint8_t> payload;
  AbsoluteTime time = 0;  // the sender's time, capped at the receiver's now

  bool operator==(const OpenedMessage&) const = default;
};

// The sealed channel of one pairing, which the broadcaster derives once per
// pairing and keeps; pure functions of their inputs (plus the random nonce),
// any thread. A message is laid out and sealed in the buffer it is sent in.
struct PrivateChannel {
  std::array<std::uint8_t, kChannelKeySizeInBytes> key{};

  // The key derived with label "messages"; none only if the derivation fails.
  static std::optional<PrivateChannel> forPairing(const Pairing& pairing);

  // None when the random source or the cipher fails.
  std::optional<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> payload, MessageKind kind,
                                                AbsoluteTime time) const;
  // `seal` with a given nonce, for known-answer tests.
  std::optional<std::vector<std::uint8_t>> sealWithNonce(std::span<const std::uint8_t> payload, MessageKind kind,
                                                         AbsoluteTime time,
                                                         std::span<const std::uint8_t, kNonceSizeInBytes> nonce) const;
  // None when too short, not authentic for this key and kind, or without a time.
  std::optional<OpenedMessage> open(std::span<const std::uint8_t> sealed, MessageKind kind, AbsoluteTime now) const;

  bool operator==(const PrivateChannel&) const = default;
};

}  // namespace voltaro
