/*
 * Seals and opens messages with ChaCha20-Poly1305 under a key derived from the pairing's secret. A
 * channel comes from forPairing; seal draws a nonce and hands over to sealWithNonce, which puts
 * the time in front of the payload inside the encrypted part. open reverses this and returns both,
 * leaving it to the caller to judge the age. The message kind is authenticated but not written
 * into the message, so both sides must name the same one.
 */
#include "hub/PrivateChannel.h"

#include <array>
#include <cmath>

#include "hub/Crypto.h"

namespace voltaro {
namespace {

// Indexed by MessageKind's ordinal, so the order must match the enum. Changing a text stops
// messages sealed with the old one from opening.
constexpr std::array<std::string_view, 5> kKindTexts = {"reading", "list", "family", "codeOffer", "phoneReport"};

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Milliseconds since 1970, 0 before it, fraction dropped; saturates far ahead.
std::uint64_t messageMilliseconds(AbsoluteTime time) {
  const double milliseconds = std::floor(unixFromAbsolute(time) * 1000.0);
  // Written as a negation so that NaN gives 0 too.
  if (!(milliseconds > 0)) return 0;
  if (milliseconds >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(milliseconds);
}

}  // namespace

std::string_view describe(Refusal refusal) {
  switch (refusal) {
    case Refusal::doesNotOpen:
      return "it doesn't open with this pairing's key";
    case Refusal::tooOld:
      return "it is too old";
    case Refusal::malformed:
      return "it opened but its content is malformed";
  }
  return "";
}

std::string_view authenticatedText(MessageKind kind) { return kKindTexts[static_cast<std::size_t>(kind)]; }

std::optional<MessageKind> messageKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kKindTexts.size(); ++i) {
    if (kKindTexts[i] == name) return static_cast<MessageKind>(i);
  }
  return std::nullopt;
}

std::optional<PrivateChannel> PrivateChannel::forPairing(const Pairing& pairing) {
  PrivateChannel channel;
  if (!derivedKeyInto(pairing, "messages", channel.key)) return std::nullopt;
  return channel;
}

std::optional<std::vector<std::uint8_t>> PrivateChannel::seal(std::span<const std::uint8_t> payload, MessageKind kind,
                                                              AbsoluteTime time) const {
  // Fresh for each message: repeating a nonce under the same key would break the cipher's
  // protection.
  std::array<std::uint8_t, kNonceSizeInBytes> nonce{};
  if (!crypto::randomBytes(nonce)) return std::nullopt;
  return sealWithNonce(payload, kind, time, nonce);
}

// Laid out in the buffer it is sent in and sealed there: one allocation.
std::optional<std::vector<std::uint8_t>> PrivateChannel::sealWithNonce(
    std::span<const std::uint8_t> payload, MessageKind kind, AbsoluteTime time,
    std::span<const std::uint8_t, kNonceSizeInBytes> nonce) const {
  std::vector<std::uint8_t> sealed(kSealedOverheadInBytes + kMessageTimeSizeInBytes + payload.size());
  std::copy(nonce.begin(), nonce.end(), sealed.begin());
  const std::uint64_t milliseconds = messageMilliseconds(time);
  for (std::size_t i = 0; i < kMessageTimeSizeInBytes; ++i) {
    // Highest byte first: 1234 ms is 04D2 in hexadecimal, so the time ends in 04 D2.
    sealed[kNonceSizeInBytes + i] = static_cast<std::uint8_t>(milliseconds >> (8 * (kMessageTimeSizeInBytes - 1 - i)));
  }
  std::copy(payload.begin(), payload.end(), sealed.begin() + kNonceSizeInBytes + kMessageTimeSizeInBytes);
  if (!crypto::sealChaChaPolyInPlace(key, sealed, bytesOf(authenticatedText(kind)))) return std::nullopt;
  return sealed;
}

std::optional<OpenedMessage> PrivateChannel::open(std::span<const std::uint8_t> sealed, MessageKind kind,
                                                  AbsoluteTime now) const {
  // Also keeps the subtraction below from wrapping around, and guarantees that the whole time is
  // there to read.
  if (sealed.size() < kSealedOverheadInBytes + kMessageTimeSizeInBytes) return std::nullopt;
  // Opened in one piece (split at the time, the cipher runs slower), then
  // the time is taken off the front.
  OpenedMessage opened;
  opened.payload.resize(sealed.size() - kSealedOverheadInBytes);
  if (!crypto::openChaChaPolyInto(key, sealed, bytesOf(authenticatedText(kind)), opened.payload)) {
    return std::nullopt;
  }
  std::uint64_t milliseconds = 0;
  for (std::size_t i = 0; i < kMessageTimeSizeInBytes; ++i) milliseconds = (milliseconds << 8) | opened.payload[i];
  opened.payload.erase(opened.payload.begin(), opened.payload.begin() + kMessageTimeSizeInBytes);
  const AbsoluteTime time = absoluteFromUnix(static_cast<double>(milliseconds) / 1000.0);
  // A sender's clock may run ahead. A message dated 5 seconds after `now` counts as sent now, so
  // its age is not negative.
  opened.time = time > now ? now : time;
  return opened;
}

}  // namespace voltaro
