/*
 * Checks the code offer layer by layer: the payload bytes, the sealed message around them, and
 * whether opening accepts it. The fixture has one channel and a fixed receiver's clock, so a case
 * changes only the message time, the kind, the key or the content. Two clocks matter: the offer's
 * age counts back from the message time, while freshness compares the message time with the
 * receiver's now.
 */
#include <gtest/gtest.h>

#include "hub/CodeOffer.h"
#include "tests/support/Hex.h"

namespace voltaro {
namespace {

using testing::hexBytes;
using testing::hexText;
using Bytes = std::vector<std::uint8_t>;

const char* const kSecretHex = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";

class CodeOfferTest : public ::testing::Test {
 protected:
  // Seals with the same channel that opens, so a refusal comes from the time or the content and
  // not from the key.
  std::optional<CodeOffer> openPayload(const std::string& payloadHex, AbsoluteTime sentAt) {
    const auto sealed = channel_.seal(hexBytes(payloadHex), MessageKind::codeOffer, sentAt);
    return openCodeOffer(*sealed, now_, channel_);
  }

  PrivateChannel channel_ = *PrivateChannel::forPairing(Pairing{Bytes(32, 0x11), "Mac", DeviceKind::mac});
  const AbsoluteTime now_ = 800'000'000;
};

TEST_F(CodeOfferTest, PayloadBytes) {
  const CodeOffer offer{hexBytes(kSecretHex), DeviceKind::iPad, now_ - 60};
  // Two leading bytes, of which the second is the device (01 for iPad), then the 32 secret bytes
  // and a four-byte big-endian age: 60 seconds are 0000003c. An offer without a time writes
  // ffffffff instead.
  EXPECT_EQ(hexText(*encodeCodeOfferPayload(offer, now_)), std::string("0101") + kSecretHex + "0000003c");
  EXPECT_EQ(hexText(*encodeCodeOfferPayload(CodeOffer{hexBytes(kSecretHex), DeviceKind::watch, {}}, now_)),
            std::string("0102") + kSecretHex + "ffffffff");
  // A secret one byte short of 32 gives no payload at all.
  EXPECT_FALSE(encodeCodeOfferPayload(CodeOffer{Bytes(31), DeviceKind::iPhone, {}}, now_).has_value());
}

TEST_F(CodeOfferTest, SealedOfferIs74BytesAndOpensIntoTheOffer) {
  const auto payload = encodeCodeOfferPayload(CodeOffer{hexBytes(kSecretHex), DeviceKind::iPhone, now_ - 3600}, now_);
  const auto sealed = channel_.seal(*payload, MessageKind::codeOffer, now_ - 5);
  ASSERT_TRUE(sealed.has_value());
  // The payload is 2 + 32 + 4 = 38 bytes, so sealing adds 36.
  EXPECT_EQ(sealed->size(), 74u);
  // The age counts from the message time, not from the receiver's clock.
  EXPECT_EQ(openCodeOffer(*sealed, now_, channel_),
            (CodeOffer{hexBytes(kSecretHex), DeviceKind::iPhone, now_ - 5 - 3600}));
}

TEST_F(CodeOfferTest, FreshnessIsBelow120SecondsOfMessageTime) {
  const std::string payload = std::string("0100") + kSecretHex + "ffffffff";
  struct Case {
    const char* name;
    // A negative number puts the message time ahead of the receiver's clock.
    double sentSecondsAgo;
    bool accepted;
  };
  const Case cases[] = {{"just sent", 0, true},
                        {"119.9 seconds", 119.9, true},
                        {"120 seconds", 120, false},
                        {"an hour", 3600, false},
                        {"ten minutes in the future counts as now", -600, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto offer = openPayload(payload, now_ - c.sentSecondsAgo);
    EXPECT_EQ(offer.has_value(), c.accepted);
    if (offer) {
      EXPECT_EQ(*offer, (CodeOffer{hexBytes(kSecretHex), DeviceKind::iPhone, std::nullopt}));
    }
  }
}

TEST_F(CodeOfferTest, RefusesMalformedPayloads) {
  const std::string secret = kSecretHex;
  // In turn: another first byte, a device code with no device, one byte too few, one byte too
  // many, and nothing at all.
  for (const std::string& payload : {"0200" + secret + "ffffffff", "0104" + secret + "ffffffff",
                                     "0100" + secret + "ffffff", "0100" + secret + "ffffffff00", std::string()}) {
    SCOPED_TRACE(payload);
    EXPECT_FALSE(openPayload(payload, now_).has_value());
    // Decoding directly as well shows that the payload itself is refused, apart from any sealing.
    EXPECT_FALSE(decodeCodeOfferPayload(hexBytes(payload), now_).has_value());
  }
}

TEST_F(CodeOfferTest, RefusesOtherKindsAndKeys) {
  const Bytes payload = hexBytes(std::string("0100") + kSecretHex + "ffffffff");
  // Key, time and content are all good here; only the kind it was sealed under differs from what
  // the opener expects.
  const auto asReport = channel_.seal(payload, MessageKind::phoneReport, now_);
  EXPECT_FALSE(openCodeOffer(*asReport, now_, channel_).has_value());
  const auto other = PrivateChannel::forPairing(Pairing{Bytes(32, 0x12), "Mac", DeviceKind::mac});
  EXPECT_FALSE(openCodeOffer(*other->seal(payload, MessageKind::codeOffer, now_), now_, channel_).has_value());
}

}  // namespace
}  // namespace voltaro
