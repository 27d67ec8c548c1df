/*
 * Checks PrivateChannel's sealed messages against fixed bytes and by opening them again. A box is
 * a 12-byte nonce, then the encrypted 8-byte time and payload, then a 16-byte tag, with the text
 * of the message kind authenticated alongside. The fixture derives one channel from a fixed
 * secret. Tests seal through it, then open the box either through the channel or directly with the
 * crypto functions and the channel's key.
 */
#include <gtest/gtest.h>

#include "hub/Crypto.h"
#include "hub/PrivateChannel.h"
#include "tests/support/Hex.h"

namespace voltaro {
namespace {

using testing::hexBytes;
using testing::hexText;
using Bytes = std::vector<std::uint8_t>;

Pairing pairingWithSecret(Bytes secret) { return Pairing{std::move(secret), "Test Mac", DeviceKind::mac}; }

// Bytes 0x00 to 0x1f. The known answers below depend on this exact secret, so changing one byte
// invalidates them.
Bytes countingSecret() {
  Bytes secret;
  for (int i = 0; i < 32; ++i) secret.push_back(static_cast<std::uint8_t>(i));
  return secret;
}

class PrivateChannelTest : public ::testing::Test {
 protected:
  PrivateChannel channel_ = *PrivateChannel::forPairing(pairingWithSecret(countingSecret()));
  const AbsoluteTime now_ = absoluteFromUnix(1'700'000'000);
};

// Expected bytes computed independently from the layout (HKDF-SHA-256 and
// ChaCha20-Poly1305 of another implementation).
TEST_F(PrivateChannelTest, KeyIsHkdfOfTheSecretWithTheMessagesLabel) {
  EXPECT_EQ(hexText(channel_.key), "d5f996c9f7ed6af9633a3ba744ca7f8cd30a41c6c6a7983314112415b02554ea");
  EXPECT_EQ(hexText(derivedKey(pairingWithSecret(countingSecret()), "messages", 32)),
            "d5f996c9f7ed6af9633a3ba744ca7f8cd30a41c6c6a7983314112415b02554ea");
}

TEST_F(PrivateChannelTest, SealsTheKnownAnswerWithAFixedNonce) {
  const Bytes nonce = hexBytes("a0a1a2a3a4a5a6a7a8a9aaab");
  // With key, nonce and time fixed the output is reproducible: 12 nonce bytes, 8 + 3 encrypted
  // ones and the 16-byte tag make the 39 expected here.
  const auto sealed =
      channel_.sealWithNonce(hexBytes("02ff00"), MessageKind::reading, absoluteFromUnix(1'700'000'000.5),
                             std::span<const std::uint8_t, 12>(nonce.data(), 12));
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(hexText(*sealed), "a0a1a2a3a4a5a6a7a8a9aaabe92cb3d6fda1d0a94b02b512be83c4413989fb1f80898acb315b6a");

  // Opened a minute later, so the cap at the receiver's time leaves the sent time alone and its
  // half second survives.
  const auto opened = channel_.open(*sealed, MessageKind::reading, now_ + 60);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->payload, hexBytes("02ff00"));
  EXPECT_DOUBLE_EQ(unixFromAbsolute(opened->time), 1'700'000'000.5);
}

TEST_F(PrivateChannelTest, SealedMessageIs36BytesPlusPayloadWithAFreshNonce) {
  for (const std::size_t size : {0u, 3u, 38u, 476u}) {
    SCOPED_TRACE(size);
    const Bytes payload(size, 0x5a);
    const auto a = channel_.seal(payload, MessageKind::list, now_);
    const auto b = channel_.seal(payload, MessageKind::list, now_);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 36 + size);
    // Payload, time and key are equal, so a repeated nonce would give identical boxes; with this
    // cipher it would also expose how two plaintexts differ.
    EXPECT_NE(Bytes(a->begin(), a->begin() + 12), Bytes(b->begin(), b->begin() + 12));
    EXPECT_EQ(channel_.open(*a, MessageKind::list, now_)->payload, payload);
  }
}

TEST_F(PrivateChannelTest, OpensOnlyWithTheSameKindAndKey) {
  const auto sealed = channel_.seal(hexBytes("01"), MessageKind::list, now_);
  ASSERT_TRUE(sealed.has_value());
  for (const MessageKind kind :
       {MessageKind::reading, MessageKind::family, MessageKind::codeOffer, MessageKind::phoneReport}) {
    SCOPED_TRACE(authenticatedText(kind));
    EXPECT_FALSE(channel_.open(*sealed, kind, now_).has_value());
  }
  Bytes otherSecret = countingSecret();
  // One bit of the last secret byte, 0x1f to 0x1e, is enough to derive another key.
  otherSecret[31] ^= 0x01;
  const auto other = PrivateChannel::forPairing(pairingWithSecret(otherSecret));
  EXPECT_FALSE(other->open(*sealed, MessageKind::list, now_).has_value());
}

TEST_F(PrivateChannelTest, AnyChangedByteFailsToOpen) {
  const auto sealed = channel_.seal(hexBytes("020102"), MessageKind::reading, now_);
  ASSERT_TRUE(sealed.has_value());
  // The 39 positions cover nonce, ciphertext and tag. Flipping the top bit always changes the
  // byte, and the fresh copy keeps the damage to one position.
  for (std::size_t i = 0; i < sealed->size(); ++i) {
    Bytes changed = *sealed;
    changed[i] ^= 0x80;
    EXPECT_FALSE(channel_.open(changed, MessageKind::reading, now_).has_value()) << "byte " << i;
  }
}

TEST_F(PrivateChannelTest, RefusesShortInputAndPlaintextWithoutATime) {
  // Nonce and tag alone take 12 + 16 = 28 bytes, so anything shorter can't be a box.
  for (std::size_t size = 0; size < 28; ++size) {
    EXPECT_FALSE(channel_.open(Bytes(size, 0), MessageKind::reading, now_).has_value()) << size;
  }
  // Authentic boxes around 0 and 7 bytes of plaintext: no message time.
  for (const std::size_t plaintextSize : {0u, 7u}) {
    SCOPED_TRACE(plaintextSize);
    // Sealed with the right key and kind, so the tag verifies and the refusal has to come from the
    // missing time.
    const auto box = crypto::sealChaChaPoly(channel_.key, Bytes(12, 1), hexBytes("72656164696e67") /* "reading" */,
                                            Bytes(plaintextSize, 0));
    ASSERT_TRUE(box.has_value());
    EXPECT_FALSE(channel_.open(*box, MessageKind::reading, now_).has_value());
  }
  // The time alone, eight bytes of plaintext, is the smallest message that opens.
  const auto timeOnly = channel_.seal({}, MessageKind::reading, now_ - 5);
  const auto opened = channel_.open(*timeOnly, MessageKind::reading, now_);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(opened->payload.empty());
  EXPECT_DOUBLE_EQ(opened->time, now_ - 5);
}

TEST_F(PrivateChannelTest, MessageTimeIsWholeMillisecondsCappedAtNow) {
  struct Case {
    const char* name;
    AbsoluteTime sent;
    const char* timeBytes;  // the first 8 plaintext bytes
    AbsoluteTime opened;
  };
  // 1.2345 s is 1234.5 ms, stored as 1234, or 0x4d2, big-endian. The last case stores the future
  // time unchanged, and the cap applies on opening.
  const Case cases[] = {
      {"fraction of a millisecond dropped", absoluteFromUnix(1.2345), "00000000000004d2", absoluteFromUnix(1.234)},
      {"before 1970 is zero", absoluteFromUnix(-50), "0000000000000000", absoluteFromUnix(0)},
      {"ten minutes ahead opens at now", now_ + 600, "0000018bcfee8fc0", now_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sealed = channel_.seal({}, MessageKind::family, c.sent);
    ASSERT_TRUE(sealed.has_value());
    // Bypasses the channel to see the time as the sender wrote it, before open caps it.
    const auto plaintext = crypto::openChaChaPoly(channel_.key, *sealed, hexBytes("66616d696c79") /* "family" */);
    ASSERT_TRUE(plaintext.has_value());
    EXPECT_EQ(hexText(*plaintext), c.timeBytes);
    EXPECT_DOUBLE_EQ(channel_.open(*sealed, MessageKind::family, now_)->time, c.opened);
  }
}

TEST(MessageKindTest, NamesAreTheAuthenticatedTextsInOrder) {
  const char* names[] = {"reading", "list", "family", "codeOffer", "phoneReport"};
  // The index is cast straight to a kind, so the enum values must stay 0 to 4 in this order.
  for (std::uint8_t i = 0; i < 5; ++i) {
    EXPECT_EQ(authenticatedText(static_cast<MessageKind>(i)), names[i]);
    EXPECT_EQ(messageKindFromName(names[i]), static_cast<MessageKind>(i));
  }
  EXPECT_FALSE(messageKindFromName("Reading").has_value());
}

}  // namespace
}  // namespace voltaro
