/*
 * Packs a code offer into its fixed binary payload, unpacks it, and opens sealed offers. Opening
 * goes through the channel, then the age check, then the payload decoder, and each step that fails
 * has its own Refusal; openCodeOffer takes the same path and drops the reason. The decoder gets
 * the message time, so the lastUsed age is read against the moment of sending, not of arrival.
 */
#include "hub/CodeOffer.h"

#include <algorithm>

#include "model/LinkPayloads.h"

namespace voltaro {
namespace {

constexpr std::size_t kSecretOffset = 2;
constexpr std::size_t kLastUsedOffset = 34;

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeCodeOfferPayload(const CodeOffer& offer, AbsoluteTime now) {
  // 34 − 2 = 32 bytes. Any other length would shift the age field away from the offset where the
  // decoder reads it.
  if (offer.secret.size() != kLastUsedOffset - kSecretOffset) return std::nullopt;
  std::vector<std::uint8_t> payload(kSecretOffset + offer.secret.size());
  payload[0] = kCodeOfferVersion;
  payload[1] = ordinal(offer.device);
  std::copy(offer.secret.begin(), offer.secret.end(), payload.begin() + kSecretOffset);
  // The payload is 34 bytes long here, so the appended age starts at kLastUsedOffset.
  appendAgeField(payload, offer.lastUsed, now);
  return payload;
}

std::optional<CodeOffer> decodeCodeOfferPayload(std::span<const std::uint8_t> payload, AbsoluteTime messageTime) {
  if (payload.size() != kCodeOfferPayloadSizeInBytes || payload[0] != kCodeOfferVersion) return std::nullopt;
  const auto device = deviceKindFromOrdinal(payload[1]);
  if (!device) return std::nullopt;
  CodeOffer offer;
  offer.secret.assign(payload.begin() + kSecretOffset, payload.begin() + kLastUsedOffset);
  offer.device = *device;
  offer.lastUsed = readAgeField(payload.subspan(kLastUsedOffset), messageTime);
  return offer;
}

std::optional<CodeOffer> openCodeOffer(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                       const PrivateChannel& channel) {
  auto opened = openCodeOfferOrRefusal(sealed, now, channel);
  if (auto* offer = std::get_if<CodeOffer>(&opened)) return std::move(*offer);
  return std::nullopt;
}

std::variant<CodeOffer, Refusal> openCodeOfferOrRefusal(std::span<const std::uint8_t> sealed, AbsoluteTime now,
                                                        const PrivateChannel& channel) {
  const auto message = channel.open(sealed, MessageKind::codeOffer, now);
  if (!message) return Refusal::doesNotOpen;
  // An age of 119.9 seconds passes, exactly 120 is refused.
  if (!(now - message->time < kCodeOfferLifetimeSeconds)) return Refusal::tooOld;
  auto offer = decodeCodeOfferPayload(message->payload, message->time);
  if (!offer) return Refusal::malformed;
  return std::move(*offer);
}

}  // namespace voltaro
