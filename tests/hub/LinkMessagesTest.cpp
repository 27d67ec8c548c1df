/*
 * Pins the wire format of a battery reading and an accessory list by comparing encoded bytes with
 * literal hex and decoding hand-written input. Malformed bytes decode to nullopt, which stays
 * distinct from an empty reading or an empty list.
 */
#include <gtest/gtest.h>

#include "hub/LinkMessages.h"
#include "tests/support/Hex.h"

namespace voltaro {
namespace {

using testing::hexBytes;
using testing::hexText;

TEST(LinkMessagesTest, ReadingMessageBytes) {
  EXPECT_EQ(hexText(encodeReadingMessage(std::nullopt)), "02ff00");
  // 85 becomes 55 and charging becomes 02. The time 123 is not sent, so decoding stamps the
  // reading with the time passed in.
  EXPECT_EQ(hexText(encodeReadingMessage(BatteryReading{85, ChargeState::charging, 123})), "025502");
  EXPECT_EQ(hexText(encodeReadingMessage(BatteryReading{100, ChargeState::pluggedIn, 0})), "026404");
}

TEST(LinkMessagesTest, ReadsReadingMessagesAtTheMessageTime) {
  const AbsoluteTime time = 700'000'000;
  struct Case {
    const char* bytes;
    std::optional<ReadingMessage> expected;
  };
  // Level 100 (64) passes but 101 (65) is refused, while the state byte 09 still decodes, as
  // unknown.
  const Case cases[] = {
      {"02ff00", ReadingMessage{}},
      {"025502", ReadingMessage{BatteryReading{85, ChargeState::charging, time}}},
      {"026409", ReadingMessage{BatteryReading{100, ChargeState::unknown, time}}},
      {"026502", std::nullopt},
      {"015502", std::nullopt},
      {"0255", std::nullopt},
      {"02550200", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decodeReadingMessage(hexBytes(c.bytes), time), c.expected);
  }
}

TEST(LinkMessagesTest, ListPayloadIsVersionThenRecordsInOrder) {
  const std::vector<Accessory> accessories = {
      {"Pods", Accessory::Kind::headphones, std::nullopt, 80, 75, std::nullopt},
      {"Mouse", Accessory::Kind::mouse, 40, std::nullopt, std::nullopt, std::nullopt},
  };
  const auto payload = encodeListPayload(accessories);
  // A record is kind, four level bytes with ff for none, name length, then name: 80 is 50, 75 is
  // 4b.
  EXPECT_EQ(hexText(payload),
            "01"
            "01ff504bff04"
            "506f6473"
            "0428ffffff05"
            "4d6f757365");
  EXPECT_EQ(decodeListPayload(payload), accessories);
  EXPECT_EQ(hexText(encodeListPayload({})), "01");
  EXPECT_EQ(decodeListPayload(hexBytes("01")), std::vector<Accessory>{});
  EXPECT_FALSE(decodeListPayload(hexBytes("")).has_value());
  EXPECT_FALSE(decodeListPayload(hexBytes("02")).has_value());
  // Three bytes cannot fill the six that precede a name, so the whole payload is refused.
  EXPECT_FALSE(decodeListPayload(hexBytes("01 04 28 ff")).has_value());
}

TEST(LinkMessagesTest, ListPayloadStaysWithin476Bytes) {
  // 46-byte records (40-byte names): ten fit in 475 bytes, the eleventh does not.
  std::vector<Accessory> accessories(12, Accessory{std::string(40, 'k'), Accessory::Kind::keyboard, 50, {}, {}, {}});
  const auto payload = encodeListPayload(accessories);
  EXPECT_EQ(payload.size(), 1u + 10 * 46);
  EXPECT_EQ(decodeListPayload(payload)->size(), 10u);

  accessories.assign(200, Accessory{"k", Accessory::Kind::keyboard, 50, {}, {}, {}});  // 7-byte records
  // 67 records take 470 bytes; one more would make 477, a byte over.
  EXPECT_EQ(encodeListPayload(accessories).size(), 1u + 67 * 7);
}

}  // namespace
}  // namespace voltaro
