/*
 * Makes the shared pairing secret, converts a pairing to and from JSON, and derives keys and
 * service UUIDs from the secret with HKDF-SHA-256. Each derivation puts a fixed prefix and a label
 * into the info, so one secret yields separate values for separate purposes. derivedKey allocates
 * its result while derivedKeyInto fills the caller's span, with the same bytes for the same label
 * and length. serviceUUID builds on derivedKey, so anyone holding the secret can compute the UUID.
 */
#include "hub/Pairing.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/Json.h"
#include "hub/Crypto.h"

namespace voltaro {
namespace {

// Part of the input of every derivation: changing it changes all keys and service UUIDs, and
// existing devices would no longer match.
constexpr std::string_view kDerivationPrefix = "Quinsparlo ";

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<Pairing> makePairing(std::string_view macName) {
  Pairing pairing;
  pairing.secret.resize(kPairingSecretSizeInBytes);
  if (!crypto::randomBytes(pairing.secret)) return std::nullopt;
  pairing.macName = macName.empty() ? std::string(displayName(DeviceKind::mac)) : std::string(macName);
  pairing.madeOn = DeviceKind::mac;
  return pairing;
}

OrderedJson toJson(const Pairing& pairing) {
  OrderedJson json = OrderedJson::object();
  json["secret"] = crypto::base64Encode(pairing.secret);
  json["macName"] = pairing.macName;
  json["madeOn"] = std::string(rawText(pairing.madeOn));
  return json;
}

std::optional<Pairing> pairingFromJson(const Json& json) {
  JsonDecoder decoder(json);
  const auto secretText = decoder.required<std::string>("secret");
  auto macName = decoder.required<std::string>("macName");
  const auto madeOnText = decoder.optional<std::string>("madeOn");
  if (!decoder.ok()) return std::nullopt;
  auto secret = crypto::base64Decode(secretText);
  if (!secret) return std::nullopt;
  DeviceKind madeOn = DeviceKind::mac;
  if (madeOnText) {
    const auto kind = deviceKindFromRawText(*madeOnText);
    // A missing kind falls back to `mac`, but an unknown one refuses the whole pairing.
    if (!kind) return std::nullopt;
    madeOn = *kind;
  }
  return Pairing{std::move(*secret), std::move(macName), madeOn};
}

std::vector<std::uint8_t> derivedKey(const Pairing& pairing, std::string_view label, std::size_t length) {
  std::string info;
  info.reserve(kDerivationPrefix.size() + label.size());
  info.append(kDerivationPrefix).append(label);
  auto key = crypto::hkdfSha256(pairing.secret, {}, bytesOf(info), length);
  return key ? std::move(*key) : std::vector<std::uint8_t>{};
}

bool derivedKeyInto(const Pairing& pairing, std::string_view label, std::span<std::uint8_t> out) {
  constexpr std::size_t kMaximumLabelSizeInBytes = 64;
  std::array<char, 11 + kMaximumLabelSizeInBytes> info{};
  static_assert(kDerivationPrefix.size() == 11);
  if (label.size() > kMaximumLabelSizeInBytes) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return false;
  }
  std::copy(kDerivationPrefix.begin(), kDerivationPrefix.end(), info.begin());
  std::copy(label.begin(), label.end(), info.begin() + kDerivationPrefix.size());
  // Passes only the filled part of the buffer. For "messages" that is 11 + 8 = 19 of 75 bytes; the
  // zeros behind it would give another key than derivedKey.
  return crypto::hkdfSha256Into(pairing.secret, {}, bytesOf({info.data(), kDerivationPrefix.size() + label.size()}),
                                out);
}

Uuid serviceUUID(const Pairing& pairing, DeviceKind hub) {
  const std::string label = hub == DeviceKind::mac ? "service" : "service " + std::string(rawText(hub));
  const auto bytes = derivedKey(pairing, label, 16);
  Uuid uuid{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), uuid.size()), uuid.begin());
  // The masks keep the derived low bits and force the rest: AB in byte 6 becomes 4B, and FF in
  // byte 8 becomes BF.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

std::string uuidText(const Uuid& uuid) {
  std::string text;
  text.reserve(36);
  // Two digits and the terminating null that snprintf writes.
  char hex[3];
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    std::snprintf(hex, sizeof hex, "%02X", uuid[i]);
    text.append(hex, 2);
  }
  return text;
}

}  // namespace voltaro
