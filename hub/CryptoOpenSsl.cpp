// The one file that includes OpenSSL. Fetched algorithms and contexts are kept
// per thread and reused: a message is derived and sealed for every read and
// push, and fetching or allocating on each call costs more than the work.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "hub/Crypto.h"

namespace voltaro::crypto {
namespace {

// Keyed SHA-256 over one reusable context, used in the order begin, add as often as needed,
// finish. Only begin checks that construction worked, so add and finish may run only after a begin
// that returned true; the callers chain them with && or || to get that.
class HmacSha256 {
 public:
  HmacSha256() {
    mac_ = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (mac_ == nullptr) return;
    ctx_ = EVP_MAC_CTX_new(mac_);
    // OSSL_PARAM takes a non-const char pointer, hence the local array; size 0 lets the library
    // measure the string. The digest choice stays in the context, which is why begin passes no
    // parameters.
    char digest[] = OSSL_DIGEST_NAME_SHA2_256;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (ctx_ != nullptr && EVP_MAC_CTX_set_params(ctx_, params) != 1) {
      EVP_MAC_CTX_free(ctx_);
      ctx_ = nullptr;
    }
  }
  ~HmacSha256() {
    EVP_MAC_CTX_free(ctx_);
    EVP_MAC_free(mac_);
  }
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;

  // Initialising with a key starts a new computation, so whatever an earlier failed or unfinished
  // run left in the context is dropped.
  bool begin(ByteView key) { return ctx_ != nullptr && EVP_MAC_init(ctx_, key.data(), key.size(), nullptr) == 1; }
  bool add(ByteView bytes) { return bytes.empty() || EVP_MAC_update(ctx_, bytes.data(), bytes.size()) == 1; }
  bool finish(std::uint8_t (&out)[kSha256SizeInBytes]) {
    std::size_t length = 0;
    return EVP_MAC_final(ctx_, out, &length, sizeof out) == 1 && length == sizeof out;
  }

 private:
  EVP_MAC* mac_ = nullptr;
  EVP_MAC_CTX* ctx_ = nullptr;
};

// One direction of the AEAD over a reusable context, fixed at construction: 1 seals, 0 opens. The
// cipher is bound once here, and each run supplies only key and nonce. If setup fails the context
// stays null and every run returns false.
class ChaChaPoly {
 public:
  explicit ChaChaPoly(int encrypting) : encrypting_(encrypting) {
    cipher_ = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    if (cipher_ == nullptr) return;
    ctx_ = EVP_CIPHER_CTX_new();
    if (ctx_ != nullptr && EVP_CipherInit_ex2(ctx_, cipher_, nullptr, nullptr, encrypting_, nullptr) != 1) {
      EVP_CIPHER_CTX_free(ctx_);
      ctx_ = nullptr;
    }
  }
  ~ChaChaPoly() {
    EVP_CIPHER_CTX_free(ctx_);
    EVP_CIPHER_free(cipher_);
  }
  ChaChaPoly(const ChaChaPoly&) = delete;
  ChaChaPoly& operator=(const ChaChaPoly&) = delete;

  // Runs the whole AEAD over `in` into `out` (same size, may be the same
  // bytes); `tag` is written when sealing and checked when opening.
  bool run(ByteView key, ByteView nonce, ByteView associatedData, ByteView in, std::uint8_t* out, std::uint8_t* tag) {
    // The library takes lengths as int, so larger inputs are refused before the casts below. Key
    // and nonce sizes are not checked here: the callers must pass exactly 32 and 12 bytes.
    if (ctx_ == nullptr || in.size() > INT_MAX || associatedData.size() > INT_MAX) return false;
    // A null cipher keeps the one bound in the constructor; the new key and nonce reset the state
    // left by the previous message.
    if (EVP_CipherInit_ex2(ctx_, nullptr, key.data(), nonce.data(), encrypting_, nullptr) != 1) return false;
    int length = 0;
    // A null output pointer marks these bytes as associated data: authenticated but not encrypted.
    // They must go in before the message itself.
    if (!associatedData.empty() &&
        EVP_CipherUpdate(ctx_, nullptr, &length, associatedData.data(), static_cast<int>(associatedData.size())) != 1) {
      return false;
    }
    if (!in.empty() && EVP_CipherUpdate(ctx_, out, &length, in.data(), static_cast<int>(in.size())) != 1) {
      return false;
    }
    // When opening, the expected tag has to be set before the final call, because that call does
    // the comparison.
    if (!encrypting_ &&
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kChaChaTagSizeInBytes), tag) != 1) {
      return false;
    }
    std::uint8_t last[16];
    // When opening, a wrong tag fails here, after the decrypted bytes have already been written to
    // the output, so the caller has to wipe them.
    if (EVP_CipherFinal_ex(ctx_, last, &length) != 1) return false;
    return !encrypting_ ||
           EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kChaChaTagSizeInBytes), tag) == 1;
  }

 private:
  int encrypting_;
  EVP_CIPHER* cipher_ = nullptr;
  EVP_CIPHER_CTX* ctx_ = nullptr;
};

// Before the first fetch: the library would otherwise load its whole table
// of error texts (about half a megabyte), which nothing here ever prints.
void initializeOnce() {
  // A function-local static makes the call once even when several threads arrive together. The
  // accessors below call this before their thread_local object, whose constructor does the
  // fetching.
  static const bool initialized = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr) == 1;
  (void)initialized;
}

// Each thread has its own instance, so no locking is needed. It is built once per thread, so a
// failed setup lasts as long as the thread does.
HmacSha256& hmac() {
  initializeOnce();
  thread_local HmacSha256 instance;
  return instance;
}

ChaChaPoly& sealer() {
  initializeOnce();
  thread_local ChaChaPoly instance(1);
  return instance;
}

ChaChaPoly& opener() {
  initializeOnce();
  thread_local ChaChaPoly instance(0);
  return instance;
}

}  // namespace

bool hkdfSha256Into(ByteView inputKey, ByteView salt, ByteView info, std::span<std::uint8_t> out) {
  const std::size_t length = out.size();
  if (length == 0 || length > 255 * kSha256SizeInBytes) return false;
  HmacSha256& mac = hmac();
  const std::uint8_t zeroSalt[kSha256SizeInBytes] = {};
  std::uint8_t prk[kSha256SizeInBytes];
  // Extract step: the salt is the HMAC key and the input key is the message. Swapping in the zero
  // block also means begin never gets an empty view, whose pointer may be null.
  if (!mac.begin(salt.empty() ? ByteView(zeroSalt) : salt) || !mac.add(inputKey) || !mac.finish(prk)) {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  std::uint8_t block[kSha256SizeInBytes];
  bool ok = true;
  std::size_t filled = 0;
  // Expand step: each block is the HMAC of the previous block, info and a one-byte counter from 1.
  // For 44 bytes, block 1 gives 32 and block 2 gives 12. The limit of 255 blocks ends the loop
  // before a wrapped counter could be used.
  for (std::uint8_t counter = 1; ok && filled < length; ++counter) {
    ok = mac.begin(prk) && (counter == 1 || mac.add(block)) && mac.add(info) && mac.add(ByteView(&counter, 1)) &&
         mac.finish(block);
    if (!ok) break;
    const std::size_t taken = std::min(sizeof block, length - filled);
    std::memcpy(out.data() + filled, block, taken);
    filled += taken;
  }
  // The loop breaks instead of returning so that these intermediate keys are wiped on failure as
  // well.
  OPENSSL_cleanse(prk, sizeof prk);
  OPENSSL_cleanse(block, sizeof block);
  if (!ok) OPENSSL_cleanse(out.data(), out.size());
  return ok;
}

std::optional<Bytes> hkdfSha256(ByteView inputKey, ByteView salt, ByteView info, std::size_t length) {
  if (length == 0 || length > 255 * kSha256SizeInBytes) return std::nullopt;
  Bytes out(length);
  if (!hkdfSha256Into(inputKey, salt, info, out)) return std::nullopt;
  return out;
}

bool sealChaChaPolyInPlace(ByteView key, std::span<std::uint8_t> combined, ByteView associatedData) {
  if (key.size() != kChaChaKeySizeInBytes || combined.size() < kChaChaNonceSizeInBytes + kChaChaTagSizeInBytes) {
    return false;
  }
  // The message sits between the 12-byte nonce and the 16-byte tag: a 40-byte buffer has a 12-byte
  // body at offset 12 and its tag at offset 24. The caller must have written the nonce already,
  // and must not repeat one under the same key.
  std::uint8_t* body = combined.data() + kChaChaNonceSizeInBytes;
  const std::size_t size = combined.size() - kChaChaNonceSizeInBytes - kChaChaTagSizeInBytes;
  return sealer().run(key, combined.first(kChaChaNonceSizeInBytes), associatedData, ByteView(body, size), body,
                      body + size);
}

bool openChaChaPolyInto(ByteView key, ByteView combined, ByteView associatedData, std::span<std::uint8_t> out) {
  // The length test comes before the subtraction, which would wrap around for a shorter buffer.
  if (key.size() != kChaChaKeySizeInBytes || combined.size() < kChaChaNonceSizeInBytes + kChaChaTagSizeInBytes ||
      combined.size() - kChaChaNonceSizeInBytes - kChaChaTagSizeInBytes != out.size()) {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  // run takes a writable tag pointer because sealing writes through it, so the tag is copied out
  // of the read-only input.
  std::uint8_t tag[kChaChaTagSizeInBytes];
  std::memcpy(tag, combined.data() + combined.size() - kChaChaTagSizeInBytes, sizeof tag);
  if (!opener().run(key, combined.first(kChaChaNonceSizeInBytes), associatedData,
                    combined.subspan(kChaChaNonceSizeInBytes, out.size()), out.data(), tag)) {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  return true;
}

std::optional<Bytes> sealChaChaPoly(ByteView key, ByteView nonce, ByteView associatedData, ByteView plaintext) {
  if (key.size() != kChaChaKeySizeInBytes || nonce.size() != kChaChaNonceSizeInBytes) return std::nullopt;
  Bytes out(kChaChaNonceSizeInBytes + plaintext.size() + kChaChaTagSizeInBytes);
  std::memcpy(out.data(), nonce.data(), nonce.size());
  if (!plaintext.empty()) std::memcpy(out.data() + kChaChaNonceSizeInBytes, plaintext.data(), plaintext.size());
  if (!sealChaChaPolyInPlace(key, out, associatedData)) return std::nullopt;
  return out;
}

std::optional<Bytes> openChaChaPoly(ByteView key, ByteView combined, ByteView associatedData) {
  // Checked here too, since the allocation below subtracts the same sizes before
  // openChaChaPolyInto can test them.
  if (key.size() != kChaChaKeySizeInBytes || combined.size() < kChaChaNonceSizeInBytes + kChaChaTagSizeInBytes) {
    return std::nullopt;
  }
  Bytes plaintext(combined.size() - kChaChaNonceSizeInBytes - kChaChaTagSizeInBytes);
  if (!openChaChaPolyInto(key, combined, associatedData, plaintext)) return std::nullopt;
  return plaintext;
}

bool randomBytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what is filled.
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

std::string base64Encode(ByteView bytes) {
  if (bytes.size() > INT_MAX / 2) return {};
  // Four characters per started group of three bytes, plus one for the terminating NUL that
  // EVP_EncodeBlock writes: 4 bytes need 8 + 1. The resize drops the NUL.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
  return text;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() > INT_MAX / 2) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // At most two trailing '=' count as padding, so a third one fails here. Checking first matters
  // because EVP_DecodeBlock tolerates surrounding whitespace.
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    const bool valid =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!valid) return std::nullopt;
  }
  Bytes out(text.size() / 4 * 3);
  if (text.empty()) return out;
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0 || static_cast<std::size_t>(length) != out.size()) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "TQ==" decodes to 3 bytes, and removing 2 leaves
  // the single byte "M".
  out.resize(out.size() - padding);
  return out;
}

}  // namespace voltaro::crypto
