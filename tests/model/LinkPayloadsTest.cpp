/*
 * Covers the binary payloads exchanged between devices: reports that are read and the family view
 * that is written. Both are built from a four-byte age, a six-byte reading record and the
 * accessory records. Ages are relative to a reference time, so the reader turns them back into
 * dates with its own clock value. The report tests join prepared byte blocks and check which
 * combinations are accepted. The family tests check the layout and then, with exact sizes, the
 * limits that decide which accessories still fit.
 */
#include "model/LinkPayloads.h"

#include <gtest/gtest.h>

#include <string>

namespace voltaro {
namespace {

using ByteVector = std::vector<std::uint8_t>;
using Kind = Accessory::Kind;

constexpr AbsoluteTime kNow = 800'000'000;

ByteVector concat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Hands back the four bytes alone, so that a case can compare them without a payload around them.
ByteVector ageBytes(std::optional<AbsoluteTime> date, AbsoluteTime reference = kNow) {
  ByteVector out;
  appendAgeField(out, date, reference);
  return out;
}

TEST(LinkPayloadsTest, AgeFieldWritesWholeSecondsClampedAndAbsent) {
  struct Case {
    const char* name;
    std::optional<AbsoluteTime> date;
    ByteVector expected;
  };
  // Ages drop their fraction, so 90.9 s becomes 90 or 0x5A, and future dates become 0. The longest
  // age is 4294967294, one below the largest 32-bit value, because FF FF FF FF is taken as the
  // mark for an absent date. Longer ages are held at that limit so they cannot turn into the mark.
  const Case cases[] = {
      {"same time", kNow, {0x00, 0x00, 0x00, 0x00}},
      {"ten seconds in the future", kNow + 10, {0x00, 0x00, 0x00, 0x00}},
      {"fraction dropped", kNow - 90.9, {0x00, 0x00, 0x00, 0x5A}},
      {"multi-byte big-endian", kNow - 0x01020304, {0x01, 0x02, 0x03, 0x04}},
      {"longest age", kNow - 4'294'967'294.0, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"beyond the longest age", kNow - 9'000'000'000.0, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"absent", std::nullopt, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ageBytes(c.date), c.expected);
  }
}

TEST(LinkPayloadsTest, AgeFieldReads) {
  const ByteVector longest{0xFF, 0xFF, 0xFF, 0xFE};
  const ByteVector absent{0xFF, 0xFF, 0xFF, 0xFF};
  const ByteVector ninety{0x00, 0x00, 0x00, 0x5A};
  EXPECT_EQ(readAgeField(longest, kNow), kNow - 4'294'967'294.0);
  EXPECT_EQ(readAgeField(ninety, kNow), kNow - 90);
  EXPECT_EQ(readAgeField(absent, kNow), std::nullopt);
  // A field that is not four bytes long reads as absent instead of being filled up.
  EXPECT_EQ(readAgeField(ByteVector{0x00, 0x00, 0x5A}, kNow), std::nullopt);
}

TEST(LinkPayloadsTest, ReadingRecordLayout) {
  // Both records go into the same vector, which shows that the function appends. 57 % is 0x39, and
  // 300 s is 0x012C. An absent reading still takes its six bytes, so whatever follows keeps its
  // place.
  ByteVector out;
  appendReadingRecord(out, BatteryReading{57, ChargeState::charging, kNow - 300}, kNow);
  appendReadingRecord(out, std::nullopt, kNow);
  EXPECT_EQ(out, (ByteVector{0x39, 0x02, 0x00, 0x00, 0x01, 0x2C, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(LinkPayloadsTest, ReadingRecordReadRules) {
  struct Case {
    const char* name;
    ByteVector bytes;
    std::optional<BatteryReading> expected;
  };
  // A level above 100 or an absent date makes the whole reading absent. An unknown state ordinal
  // does not: the level is kept and the state becomes unknown. The input must be exactly six bytes
  // long.
  const Case cases[] = {
      {"valid", {0x39, 0x02, 0x00, 0x00, 0x01, 0x2C}, BatteryReading{57, ChargeState::charging, kNow - 300}},
      {"absent marker", {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
      {"level 101", {101, 0x01, 0x00, 0x00, 0x00, 0x05}, std::nullopt},
      {"level 100, unknown state ordinal", {100, 0x09, 0x00, 0x00, 0x00, 0x05},
       BatteryReading{100, ChargeState::unknown, kNow - 5}},
      {"valid level without a date", {50, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
      {"five bytes", {50, 0x01, 0x00, 0x00, 0x00}, std::nullopt},
      {"seven bytes", {50, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readReadingRecord(c.bytes, kNow), c.expected);
  }
}

const ByteVector kPhoneReading{0x50, 0x01, 0x00, 0x00, 0x00, 0x3C};  // 80 % on battery, 60 s old
const ByteVector kWatchReading{0x1E, 0x02, 0x00, 0x00, 0x00, 0x78};  // 30 % charging, 120 s old
const ByteVector kNoReading{0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
const ByteVector kListAge{0x00, 0x00, 0x00, 0x0A};
const ByteVector kNoListAge{0xFF, 0xFF, 0xFF, 0xFF};
// A complete record: headphones with no overall level, left 80, right 75, case 100 and a four-byte
// name.
const ByteVector kBudsRecord{0x01, 0xFF, 0x50, 0x4B, 0x64, 0x04, 'B', 'u', 'd', 's'};

TEST(LinkPayloadsTest, ReadsVersionOneAsAnIPhoneReport) {
  // Version 1 has no device byte. The two readings and the list age follow the version at once, 17
  // bytes in all, and the accessory records take up the rest.
  const auto report = decodeReportPayload(concat({{0x01}, kPhoneReading, kWatchReading, kListAge, kBudsRecord}), kNow);
  ASSERT_TRUE(report);
  DeviceReport expected;
  expected.device = DeviceKind::iPhone;
  expected.reading = BatteryReading{80, ChargeState::onBattery, kNow - 60};
  expected.watch = BatteryReading{30, ChargeState::charging, kNow - 120};
  expected.accessories = AccessoryList{{{"Buds", Kind::headphones, std::nullopt, 80, 75, 100}}, kNow - 10};
  EXPECT_EQ(*report, expected);
}

TEST(LinkPayloadsTest, ReadsVersionTwoWithItsDevice) {
  // Version 2 puts the device ordinal after the version, which makes 18 bytes the minimum. There
  // are no records here, but the list has a date, so the result is an empty list and not an absent
  // one.
  const auto report = decodeReportPayload(concat({{0x02, 0x01}, kNoReading, kWatchReading, kListAge}), kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->device, DeviceKind::iPad);
  EXPECT_EQ(report->reading, std::nullopt);
  EXPECT_EQ(report->watch, (BatteryReading{30, ChargeState::charging, kNow - 120}));
  EXPECT_EQ(report->accessories, (AccessoryList{{}, kNow - 10}));
}

TEST(LinkPayloadsTest, MinimalPayloadListDateDecidesTheList) {
  // The list date alone tells "no accessories" from "nothing known about accessories".
  const auto withDate = decodeReportPayload(concat({{0x01}, kPhoneReading, kNoReading, kListAge}), kNow);
  ASSERT_TRUE(withDate);
  EXPECT_EQ(withDate->accessories, (AccessoryList{{}, kNow - 10}));

  const auto withoutDate =
      decodeReportPayload(concat({{0x01}, kPhoneReading, kNoReading, kNoListAge, kBudsRecord}), kNow);
  ASSERT_TRUE(withoutDate);
  EXPECT_EQ(withoutDate->accessories, std::nullopt) << "records are dropped without a list date";
  EXPECT_EQ(withoutDate->reading, (BatteryReading{80, ChargeState::onBattery, kNow - 60}));
}

TEST(LinkPayloadsTest, RejectsMalformedReportPayloads) {
  const ByteVector body = concat({kPhoneReading, kWatchReading, kListAge});
  ByteVector truncatedRecord = concat({{0x01}, body, kBudsRecord});
  // The record still announces four name bytes but now has three.
  truncatedRecord.pop_back();
  struct Case {
    const char* name;
    ByteVector payload;
  };
  // A malformed record rejects the payload even when the list has no date and its records would be
  // dropped, so they are still parsed in that case. Device ordinals end at 3, which makes 4 the
  // first one refused.
  const Case cases[] = {
      {"empty", {}},
      {"version 0", concat({{0x00}, body})},
      {"version 3", concat({{0x03}, body})},
      {"version 2 without a device byte", {0x02}},
      {"version 2 with device ordinal 4", concat({{0x02, 0x04}, body})},
      {"version 2 with device ordinal 255", concat({{0x02, 0xFF}, body})},
      {"version 1 with 15 bytes after the header", ByteVector(body.begin(), body.end() - 1)},
      {"16-byte version 2 payload", concat({{0x02, 0x00}, ByteVector(body.begin(), body.end() - 2)})},
      {"truncated accessory record", truncatedRecord},
      {"malformed records without a list date",
       concat({{0x01}, kPhoneReading, kWatchReading, kNoListAge, {0x01, 0x02}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeReportPayload(c.payload, kNow), std::nullopt);
  }
  // Every length of a valid version 2 header below the minimum.
  const ByteVector valid = concat({{0x02, 0x00}, body});
  // The full 18 bytes must decode, otherwise the rejections in the loop would prove nothing about
  // length.
  ASSERT_TRUE(decodeReportPayload(valid, kNow));
  for (std::size_t length = 0; length < valid.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(decodeReportPayload(std::span(valid).first(length), kNow), std::nullopt);
  }
}

TEST(LinkPayloadsTest, FamilyPayloadSmallLayouts) {
  // With nothing to report, the version byte is still sent.
  EXPECT_EQ(encodeFamilyPayload(Family{}, kNow), ByteVector{0x01});

  Family family;
  // The computer is entered first, but the output follows device order, and readings come before
  // accessories.
  family.readings[DeviceKind::mac] = {100, ChargeState::full, kNow};
  family.readings[DeviceKind::iPhone] = {80, ChargeState::onBattery, kNow - 60};
  family.accessories[DeviceKind::mac] = {{{"Mouse", Kind::mouse, 42}}, kNow - 10};
  // A reading section is tag 01, the device ordinal and a six-byte record, eight bytes together.
  // An accessory section is tag 02, the ordinal, a four-byte age and a two-byte length of the
  // records, here 0x000B = 11 for 6 header bytes and "Mouse".
  const ByteVector expected = concat({
      {0x01},
      {0x01, 0x00, 0x50, 0x01, 0x00, 0x00, 0x00, 0x3C},
      {0x01, 0x03, 0x64, 0x03, 0x00, 0x00, 0x00, 0x00},
      {0x02, 0x03, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x0B},
      {0x04, 0x2A, 0xFF, 0xFF, 0xFF, 0x05, 'M', 'o', 'u', 's', 'e'},
  });
  EXPECT_EQ(encodeFamilyPayload(family, kNow), expected);

  Family fourReadings;
  for (const DeviceKind kind : kAllDeviceKinds) fourReadings.readings[kind] = {50, ChargeState::charging, kNow};
  // One version byte and four reading sections of eight bytes make 1 + 4 × 8 = 33, the offset on
  // which the size tests below build.
  EXPECT_EQ(encodeFamilyPayload(fourReadings, kNow).size(), 33u);
}

// Twenty 14-byte records: 280 bytes, more than half of the budget.
AccessoryList bigList(char letter, AbsoluteTime updatedAt) {
  AccessoryList list{{}, updatedAt};
  for (int i = 0; i < 20; ++i) list.accessories.push_back({std::string(8, letter), Kind::keyboard, 70});
  return list;
}

TEST(LinkPayloadsTest, FamilyPayloadAccessoryBudget) {
  Family family;
  // All four readings are filled in, so the accessory sections start as late as they can.
  for (const DeviceKind kind : kAllDeviceKinds) family.readings[kind] = {50, ChargeState::charging, kNow};
  family.accessories[DeviceKind::iPhone] = bigList('a', kNow - 1);
  family.accessories[DeviceKind::iPad] = bigList('b', kNow - 2);
  family.accessories[DeviceKind::mac] = bigList('c', kNow - 3);

  const ByteVector payload = encodeFamilyPayload(family, kNow);
  // 33 bytes of readings, then the iPhone section with records under a budget
  // of 468 − 33 = 435: 31 records would need 434 → 20 fit (280 bytes).
  // 33 + 8 + 280 = 321 ≤ 468, so the iPad section starts with a budget of 147:
  // 10 records (140 bytes) → 469 > 468, so the Mac's section is left out.
  ASSERT_EQ(payload.size(), 469u);
  // The eight header bytes end in 0x0118, the 280 bytes of twenty records. All of the list fits.
  EXPECT_EQ(ByteVector(payload.begin() + 33, payload.begin() + 41),
            (ByteVector{0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x18}));
  // The second section starts at 33 + 8 + 280 = 321. Its length is 0x008C = 140, which is ten
  // records, as an eleventh would need 154 of the 147 bytes allowed.
  EXPECT_EQ(ByteVector(payload.begin() + 321, payload.begin() + 329),
            (ByteVector{0x02, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x8C}));
  const ByteVector firstRecord{0x03, 0x46, 0xFF, 0xFF, 0xFF, 0x08, 'b', 'b', 'b', 'b', 'b', 'b', 'b', 'b'};
  EXPECT_EQ(ByteVector(payload.begin() + 329, payload.begin() + 343), firstRecord);
}

TEST(LinkPayloadsTest, FamilyPayloadStaysWithin476Bytes) {
  // One record of exactly the budget: the section ends at byte 476.
  Family family;
  // The budget of 468 − 33 = 435 covers the records but not the eight bytes of their section
  // header. That is why a payload can grow past 468, up to 468 + 8 = 476.
  for (const DeviceKind kind : kAllDeviceKinds) family.readings[kind] = {50, ChargeState::charging, kNow};
  // A record of 6 + 40 bytes; 9 of them (414) fit 435, the tenth does not.
  AccessoryList first{{}, kNow};
  for (int i = 0; i < 9; ++i) first.accessories.push_back({std::string(40, 'x'), Kind::mouse});
  // 414 + 21 = 435 uses up the budget, and 33 + 8 + 435 = 476.
  first.accessories.push_back({std::string(15, 'y'), Kind::mouse});  // 21 bytes: 435 exactly
  family.accessories[DeviceKind::iPhone] = first;
  family.accessories[DeviceKind::watch] = bigList('z', kNow);
  const ByteVector payload = encodeFamilyPayload(family, kNow);
  EXPECT_EQ(payload.size(), 476u) << "the second section starts after byte 468 and is left out";

  // A section with no record that fits is still written.
  Family tight = family;
  tight.accessories.erase(DeviceKind::iPhone);
  AccessoryList nearlyFull{{}, kNow};
  for (int i = 0; i < 9; ++i) nearlyFull.accessories.push_back({std::string(40, 'x'), Kind::mouse});
  // This name is ten bytes shorter than the one above, so the section ends at 466. That is still
  // within 468, and the watch's section may start.
  nearlyFull.accessories.push_back({std::string(5, 'y'), Kind::mouse});  // 33 + 8 + 425 = 466
  tight.accessories[DeviceKind::iPhone] = nearlyFull;
  const ByteVector tightPayload = encodeFamilyPayload(tight, kNow);
  // Two bytes of budget remain, too few for one of the watch's 14-byte records, so its section is
  // the eight-byte header alone.
  ASSERT_EQ(tightPayload.size(), 466u + 8u);
  // The header names device 2 with age 0, and its record length is 0.
  EXPECT_EQ(ByteVector(tightPayload.begin() + 466, tightPayload.end()),
            (ByteVector{0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

}  // namespace
}  // namespace voltaro
