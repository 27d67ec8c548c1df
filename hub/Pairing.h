#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonFwd.h"
#include "model/DeviceKind.h"

namespace voltaro {

// The one secret the Mac shares with the user's phones and tablets.
struct Pairing {
  std::vector<std::uint8_t> secret;  // 32 bytes when made here
  std::string macName;
  DeviceKind madeOn = DeviceKind::mac;

  bool operator==(const Pairing&) const = default;
};

inline constexpr std::size_t kPairingSecretSizeInBytes = 32;

// A fresh pairing made on this computer: 32 random bytes, `macName` as given
// ("Computer" when empty). None only when the random source fails.
std::optional<Pairing> makePairing(std::string_view macName);

// {"secret": base64, "macName", "madeOn"}. Reading: "secret" (strict base64)
// and "macName" required, "madeOn" missing or null reads as `mac`.
OrderedJson toJson(const Pairing& pairing);
std::optional<Pairing> pairingFromJson(const Json& json);

// HKDF-SHA-256 of the secret, no salt, info "Quinsparlo " + label. Empty only
// when `length` is 0 or above 8160 bytes.
std::vector<std::uint8_t> derivedKey(const Pairing& pairing, std::string_view label, std::size_t length);
// The same into `out`, without allocating; false (out zeroed) on those lengths
// or a label over 64 bytes.
bool derivedKeyInto(const Pairing& pairing, std::string_view label, std::span<std::uint8_t> out);

using Uuid = std::array<std::uint8_t, 16>;

// The service UUID a hub of kind `hub` advertises for this pairing (label
// "service", or "service iphone"/"service ipad"/"service watch"), with the
// version-4 and variant bits set.
Uuid serviceUUID(const Pairing& pairing, DeviceKind hub = DeviceKind::mac);
// Upper-case 8-4-4-4-12 text.
std::string uuidText(const Uuid& uuid);

// voltaro://pair?secret=…&name=…[&on=…]: the secret in base64 with "-" and
// "_" for "+" and "/", values percent-encoded so that form and RFC 3986 query
// parsers alike give them back unchanged.
std::string pairingURL(const Pairing& pairing);
// The reverse, for the phone's side; none for anything but such a link.
std::optional<Pairing> pairingFromURL(std::string_view url);

}  // namespace voltaro
