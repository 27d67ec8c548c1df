#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The primitives the hub link needs, behind one file that wraps OpenSSL
// (CryptoOpenSsl.cpp). Nothing here throws or logs; failures are none or false.

namespace voltaro::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::size_t kSha256SizeInBytes = 32;
inline constexpr std::size_t kChaChaKeySizeInBytes = 32;
inline constexpr std::size_t kChaChaNonceSizeInBytes = 12;
inline constexpr std::size_t kChaChaTagSizeInBytes = 16;

// HKDF with SHA-256 (RFC 5869): extract with `salt` (empty = 32 zero bytes),
// expand with `info` to `length` bytes. None when length is 0 or above
// 255 × 32, or when the library fails.
std::optional<Bytes> hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length);
// The same into `out` (its size is the length); false, with `out` zeroed, on
// the failures above.
bool hkdfSha256Into(ByteView inputKey, ByteView salt, ByteView info, std::span<std::uint8_t> out);

// ChaCha20-Poly1305 (RFC 8439) in the combined form nonce ‖ ciphertext ‖ tag.
// None when the key or nonce has the wrong size or the library fails.
std::optional<Bytes> sealChaChaPoly(ByteView key, ByteView nonce, ByteView associatedData, ByteView plaintext);
// None when `combined` is shorter than nonce and tag, or does not authenticate.
std::optional<Bytes> openChaChaPoly(ByteView key, ByteView combined, ByteView associatedData);

// The same without a buffer of their own, for callers that keep theirs.
// Seals in place: `combined` holds the nonce, the plaintext and room for the
// tag; the plaintext becomes the ciphertext and the tag follows it. False when
// the key has the wrong size, `combined` is shorter than nonce and tag, or the
// library fails.
bool sealChaChaPolyInPlace(ByteView key, std::span<std::uint8_t> combined, ByteView associatedData);
// Opens `combined` into `out`, which has the plaintext's size. False, with
// `out` zeroed, when the sizes are wrong or it does not authenticate.
bool openChaChaPolyInto(ByteView key, ByteView combined, ByteView associatedData, std::span<std::uint8_t> out);

// Fills `out` from the system's secure random source; false when it cannot.
bool randomBytes(std::span<std::uint8_t> out);

// Standard base64 with padding (RFC 4648 section 4).
std::string base64Encode(ByteView bytes);
// Strict: only the standard alphabet, length a multiple of 4, padding only at
// the end; none otherwise.
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace voltaro::crypto
