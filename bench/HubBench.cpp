// Derive + seal and derive + open of 39-, 74- and 512-byte messages (payloads
// of 3, 38 and 476 bytes), beside a floor of the same work in bare OpenSSL
// calls and a naive sequence that fetches and allocates on every call.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sys/random.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "hub/PrivateChannel.h"

namespace {

using voltaro::absoluteFromUnix;
using voltaro::MessageKind;
using voltaro::Pairing;
using voltaro::PrivateChannel;

constexpr std::string_view kInfo = "Quinsparlo messages";
// Authenticated but not encrypted: opening with other bytes here fails the tag check.
constexpr std::string_view kAad = "list";
// The same moment as the 1'700'000'000 s that the channel benchmarks seal with, in milliseconds.
constexpr std::uint64_t kMilliseconds = 1'700'000'000'000;

// Built at the first call and shared from then on. naiveSeal counts on the secret being 32 bytes
// long.
const Pairing& pairing() {
  static const Pairing instance{std::vector<std::uint8_t>(32, 0x42), "Bench", voltaro::DeviceKind::mac};
  return instance;
}

// The benchmark's argument is the size of the whole sealed message; 36 of it are nonce (12), time
// (8) and tag (16). An argument below 36 would wrap to a huge size.
std::vector<std::uint8_t> payloadFor(benchmark::State& state) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(state.range(0)) - 36, 0x5a);
}

const auto* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The floor: HMAC-SHA256 over a fetched, reused MAC context for HKDF's
// extract and expand, a reused cipher context, the nonce from getrandom.
struct Floor {
  // Members are initialised in the order they are declared, so each algorithm must stand before
  // the contexts made from it.
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* macCtx = EVP_MAC_CTX_new(mac);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  EVP_CIPHER_CTX* sealCtx = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* openCtx = EVP_CIPHER_CTX_new();

  // Sets what stays the same for every message, the digest and the cipher. Later inits pass null
  // for these and give only the key, or the key and nonce.
  Floor() {
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    EVP_MAC_CTX_set_params(macCtx, params);
    EVP_EncryptInit_ex2(sealCtx, cipher, nullptr, nullptr, nullptr);
    EVP_DecryptInit_ex2(openCtx, cipher, nullptr, nullptr, nullptr);
  }
  ~Floor() {
    EVP_CIPHER_CTX_free(openCtx);
    EVP_CIPHER_CTX_free(sealCtx);
    EVP_CIPHER_free(cipher);
    EVP_MAC_CTX_free(macCtx);
    EVP_MAC_free(mac);
  }

  // HKDF by hand: the 32 bytes wanted are exactly one SHA-256 output, so the expand step is a
  // single HMAC and needs no loop.
  void derive(unsigned char (&key)[32]) {
    const unsigned char zeros[32] = {};
    unsigned char prk[32];
    std::size_t length = 0;
    // Extract: the salt is the HMAC key and the secret is the message. Below, the result prk
    // becomes the key in turn.
    EVP_MAC_init(macCtx, zeros, sizeof zeros, nullptr);
    EVP_MAC_update(macCtx, pairing().secret.data(), pairing().secret.size());
    EVP_MAC_final(macCtx, prk, &length, sizeof prk);
    // Expand numbers its blocks from 1, and the number follows the info in the HMAC.
    const unsigned char counter = 1;
    EVP_MAC_init(macCtx, prk, sizeof prk, nullptr);
    EVP_MAC_update(macCtx, bytes(kInfo), kInfo.size());
    EVP_MAC_update(macCtx, &counter, 1);
    EVP_MAC_final(macCtx, key, &length, sizeof key);
  }

  // Lays out nonce, time, payload and tag in a row. A 3-byte payload gives nonce 0–11, time 12–19,
  // payload 20–22 and tag 23–38, 39 bytes in all.
  void seal(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& out) {
    unsigned char key[32];
    derive(key);
    // Must come before any pointer into out is taken; once out has grown to this size, later calls
    // allocate nothing here.
    out.resize(36 + payload.size());
    getrandom(out.data(), 12, 0);
    unsigned char time[8];
    // Most significant byte first: kMilliseconds becomes 00 00 01 8B CF E5 68 00.
    for (int i = 0; i < 8; ++i) time[i] = static_cast<unsigned char>(kMilliseconds >> (56 - 8 * i));
    int length = 0;
    EVP_EncryptInit_ex2(sealCtx, nullptr, key, out.data(), nullptr);
    // A null output marks the input as associated data, which has to go in before the first byte
    // to encrypt.
    EVP_EncryptUpdate(sealCtx, nullptr, &length, bytes(kAad), static_cast<int>(kAad.size()));
    // The two updates continue one stream, and ciphertext is as long as its plaintext, so the
    // payload's part starts at 12 + 8 = 20.
    EVP_EncryptUpdate(sealCtx, out.data() + 12, &length, time, 8);
    EVP_EncryptUpdate(sealCtx, out.data() + 20, &length, payload.data(), static_cast<int>(payload.size()));
    // Writes no bytes for this cipher but completes the tag, which can be fetched only afterwards.
    EVP_EncryptFinal_ex(sealCtx, out.data() + 20 + payload.size(), &length);
    EVP_CIPHER_CTX_ctrl(sealCtx, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + 20 + payload.size());
  }

  // Returns whether the tag matched. plaintext is filled before that is known, so its contents
  // count only on true.
  bool open(const std::vector<std::uint8_t>& sealed, std::vector<std::uint8_t>& plaintext) {
    unsigned char key[32];
    derive(key);
    // Takes off nonce and tag but keeps the 8 time bytes: 39 sealed bytes give 11. sealed must
    // hold at least 28.
    plaintext.resize(sealed.size() - 28);
    int length = 0;
    unsigned char tag[16];
    // A copy, because the call that sets the tag takes a non-const pointer and sealed is const.
    std::memcpy(tag, sealed.data() + sealed.size() - 16, 16);
    EVP_DecryptInit_ex2(openCtx, nullptr, key, sealed.data(), nullptr);
    EVP_DecryptUpdate(openCtx, nullptr, &length, bytes(kAad), static_cast<int>(kAad.size()));
    EVP_DecryptUpdate(openCtx, plaintext.data(), &length, sealed.data() + 12, static_cast<int>(plaintext.size()));
    // The expected tag has to be set before the final call, which does the comparison. There tag
    // merely serves as an output pointer.
    EVP_CIPHER_CTX_ctrl(openCtx, EVP_CTRL_AEAD_SET_TAG, 16, tag);
    return EVP_DecryptFinal_ex(openCtx, tag, &length) == 1;
  }
};

// What a first attempt looks like: fetch HKDF and make contexts every call.
std::vector<std::uint8_t> naiveSeal(const std::vector<std::uint8_t>& payload) {
  unsigned char key[32];
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* kdfCtx = EVP_KDF_CTX_new(kdf);
  char digest[] = "SHA256";
  // OSSL_PARAM holds non-const pointers, hence the casts; the derivation only reads these inputs.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(pairing().secret.data()), 32),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(kInfo.data()), kInfo.size()),
      OSSL_PARAM_construct_end()};
  EVP_KDF_derive(kdfCtx, key, sizeof key, params);
  EVP_KDF_CTX_free(kdfCtx);
  EVP_KDF_free(kdf);

  // Eight zero bytes take the time's place, so as many bytes are encrypted as in Floor::seal, here
  // from one joined buffer.
  std::vector<std::uint8_t> plaintext(8 + payload.size());
  std::memcpy(plaintext.data() + 8, payload.data(), payload.size());
  std::vector<std::uint8_t> out(36 + payload.size());
  getrandom(out.data(), 12, 0);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int length = 0;
  EVP_EncryptInit_ex2(ctx, cipher, key, out.data(), nullptr);
  EVP_EncryptUpdate(ctx, nullptr, &length, bytes(kAad), static_cast<int>(kAad.size()));
  EVP_EncryptUpdate(ctx, out.data() + 12, &length, plaintext.data(), static_cast<int>(plaintext.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + 12 + plaintext.size(), &length);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + 12 + plaintext.size());
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  return out;
}

// The channel is made inside the loop, so its setup is timed with each message; the payload is
// built beforehand.
void DeriveAndSeal(benchmark::State& state) {
  const auto payload = payloadFor(state);
  for (auto _ : state) {
    const auto channel = PrivateChannel::forPairing(pairing());
    auto sealed = channel->seal(payload, MessageKind::list, absoluteFromUnix(1'700'000'000));
    benchmark::DoNotOptimize(sealed);
  }
}

void DeriveAndOpen(benchmark::State& state) {
  const auto sealed = PrivateChannel::forPairing(pairing())->seal(payloadFor(state), MessageKind::list, 0);
  for (auto _ : state) {
    const auto channel = PrivateChannel::forPairing(pairing());
    auto opened = channel->open(*sealed, MessageKind::list, absoluteFromUnix(1'800'000'000));
    // Marks the run as failed, so the time of a refused message doesn't pass for a result.
    if (!opened) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(opened);
  }
}

// What the hub pays per message: the channel is kept per pairing.
void SealWithPairingsChannel(benchmark::State& state) {
  const auto payload = payloadFor(state);
  // Made once, outside the loop: the gap to DeriveAndSeal is what forPairing costs per message.
  const auto channel = PrivateChannel::forPairing(pairing());
  for (auto _ : state) {
    auto sealed = channel->seal(payload, MessageKind::list, absoluteFromUnix(1'700'000'000));
    benchmark::DoNotOptimize(sealed);
  }
}

void OpenWithPairingsChannel(benchmark::State& state) {
  const auto channel = PrivateChannel::forPairing(pairing());
  const auto sealed = channel->seal(payloadFor(state), MessageKind::list, 0);
  for (auto _ : state) {
    auto opened = channel->open(*sealed, MessageKind::list, absoluteFromUnix(1'800'000'000));
    if (!opened) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(opened);
  }
}

void FloorDeriveAndSeal(benchmark::State& state) {
  // Outside the loop, so fetching the algorithms and making the contexts is not timed.
  Floor floor;
  const auto payload = payloadFor(state);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    floor.seal(payload, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void FloorDeriveAndOpen(benchmark::State& state) {
  Floor floor;
  std::vector<std::uint8_t> sealed, plaintext;
  // Sealed by the same Floor, so key, associated data and layout agree with what open expects.
  floor.seal(payloadFor(state), sealed);
  for (auto _ : state) {
    if (!floor.open(sealed, plaintext)) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(plaintext.data());
  }
}

void NaiveDeriveAndSeal(benchmark::State& state) {
  const auto payload = payloadFor(state);
  for (auto _ : state) benchmark::DoNotOptimize(naiveSeal(payload));
}

}  // namespace

// Each operation runs at the same three sealed sizes, so the results can be set side by side.
BENCHMARK(DeriveAndSeal)->Arg(39)->Arg(74)->Arg(512);
BENCHMARK(FloorDeriveAndSeal)->Arg(39)->Arg(74)->Arg(512);
BENCHMARK(DeriveAndOpen)->Arg(39)->Arg(74)->Arg(512);
BENCHMARK(FloorDeriveAndOpen)->Arg(39)->Arg(74)->Arg(512);
BENCHMARK(SealWithPairingsChannel)->Arg(39)->Arg(74)->Arg(512);
BENCHMARK(OpenWithPairingsChannel)->Arg(39)->Arg(74)->Arg(512);
BENCHMARK(NaiveDeriveAndSeal)->Arg(39)->Arg(74)->Arg(512);
