/*
 * Pins the cryptographic helpers to known answers and to the inputs they must refuse. Key
 * derivation and authenticated encryption are compared with published test vectors, base64 with
 * short hand-checked strings. Refusals are shown through empty optionals, which keeps a failed
 * opening apart from an empty plaintext that opened correctly. The tests share no state, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "hub/Crypto.h"
#include "tests/support/Hex.h"

namespace voltaro::crypto {
namespace {

using testing::hexBytes;
using testing::hexText;

// Counts in int so that an end of 0x100 works: range(0xb0, 0x100) stops after 0xff, which a
// byte-sized counter could never pass.
Bytes range(int first, int endExclusive) {
  Bytes bytes;
  for (int i = first; i < endExclusive; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

TEST(CryptoTest, HkdfMatchesRfc5869Sha256Vectors) {
  struct Case {
    const char* name;
    Bytes ikm, salt, info;
    std::size_t length;
    const char* okm;
  };
  // SHA-256 yields 32 bytes per block, so 42 bytes take two blocks and 82 take three, the last one
  // cut short in both cases.
  const Case cases[] = {
      {"basic", Bytes(22, 0x0b), range(0x00, 0x0d), range(0xf0, 0xfa), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"long inputs", range(0x00, 0x50), range(0x60, 0xb0), range(0xb0, 0x100), 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
       "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"zero-length salt and info",
       Bytes(22, 0x0b),
       {},
       {},
       42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto okm = hkdfSha256(c.ikm, c.salt, c.info, c.length);
    ASSERT_TRUE(okm.has_value());
    EXPECT_EQ(hexText(*okm), c.okm);
  }
}

TEST(CryptoTest, HkdfRefusesLengthsOutsideOneTo8160) {
  EXPECT_FALSE(hkdfSha256(Bytes(32, 1), {}, {}, 0).has_value());
  // HKDF numbers its blocks with a single byte, which limits the output to 255 × 32 = 8160 bytes;
  // one more is refused.
  EXPECT_FALSE(hkdfSha256(Bytes(32, 1), {}, {}, 255 * 32 + 1).has_value());
  EXPECT_EQ(hkdfSha256(Bytes(32, 1), {}, {}, 255 * 32)->size(), 255u * 32);
}

// RFC 8439 section 2.8.2.
TEST(CryptoTest, ChaChaPolyMatchesRfc8439AeadVector) {
  const Bytes key = range(0x80, 0xa0);
  const Bytes nonce = hexBytes("070000004041424344454647");
  const Bytes aad = hexBytes("50515253c0c1c2c3c4c5c6c7");
  const std::string text =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be "
      "it.";
  const Bytes plaintext(text.begin(), text.end());
  // A sealed message is the 12-byte nonce, then the ciphertext, then the 16-byte tag, so opening
  // needs no separate nonce.
  const std::string expected =
      "070000004041424344454647"
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b"
      "2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586ce"
      "c64b6116"
      "1ae10b594f09e26a7e902ecbd0600691";

  const auto sealed = sealChaChaPoly(key, nonce, aad, plaintext);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(hexText(*sealed), expected);
  EXPECT_EQ(openChaChaPoly(key, *sealed, aad), plaintext);

  Bytes tampered = *sealed;
  // Index 40 lies beyond the nonce, in the ciphertext. One flipped bit there must make the tag
  // check fail.
  tampered[40] ^= 0x01;
  EXPECT_FALSE(openChaChaPoly(key, tampered, aad).has_value());
  // The associated data isn't part of the message but is covered by the tag, so the opener has to
  // supply the same bytes.
  EXPECT_FALSE(openChaChaPoly(key, *sealed, hexBytes("50")).has_value());
}

TEST(CryptoTest, ChaChaPolyRefusesWrongSizes) {
  EXPECT_FALSE(sealChaChaPoly(Bytes(31), Bytes(12), {}, {}).has_value());
  EXPECT_FALSE(sealChaChaPoly(Bytes(32), Bytes(8), {}, {}).has_value());
  // One byte less than a nonce and a tag take up together, 12 + 16 = 28.
  EXPECT_FALSE(openChaChaPoly(Bytes(32), Bytes(27), {}).has_value());
  const auto empty = sealChaChaPoly(Bytes(32), Bytes(12), {}, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 28u);
  // An empty plaintext opens to a present but empty value, not to the missing value that signals
  // failure.
  EXPECT_EQ(openChaChaPoly(Bytes(32), *empty, {}), Bytes{});
}

TEST(CryptoTest, RandomBytesDiffer) {
  Bytes a(32), b(32);
  ASSERT_TRUE(randomBytes(a));
  ASSERT_TRUE(randomBytes(b));
  // Two draws of 32 random bytes agree with a chance of 1 in 2^256, so equality means the buffers
  // weren't filled.
  EXPECT_NE(a, b);
}

TEST(CryptoTest, Base64IsStandardWithPaddingAndStrictWhenReading) {
  struct Case {
    Bytes bytes;
    const char* text;
  };
  // One, two and three bytes give two, one and no padding characters; the last row brings in + and
  // /, where the URL-safe alphabet differs.
  const Case cases[] = {
      {{}, ""}, {{0x66}, "Zg=="}, {{0x66, 0x6f}, "Zm8="}, {{0x66, 0x6f, 0x6f}, "Zm9v"}, {{0xfb, 0xff, 0xbf}, "+/+/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(base64Encode(c.bytes), c.text);
    EXPECT_EQ(base64Decode(c.text), c.bytes);
  }
  // Missing, short or excess padding, a line break, the URL-safe alphabet, text after the padding,
  // a space, and padding in front.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "-_-_", "Zg==Zg==", "Zm 9", "=Zm9"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(base64Decode(bad).has_value());
  }
}

}  // namespace
}  // namespace voltaro::crypto
