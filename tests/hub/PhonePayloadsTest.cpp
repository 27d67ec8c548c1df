/*
 * Pins the byte layout of the two payloads exchanged between a phone and the Mac, before any
 * sealing: the device report and the family. Reports are encoded and compared with literal hex,
 * families are decoded from literal hex, and each is also passed through its counterpart to show
 * that the two sides agree. Dates travel as ages in seconds before the message time, so each call
 * is given kNow.
 */
#include <gtest/gtest.h>

#include "model/LinkPayloads.h"
#include "tests/support/Hex.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro::phone {
namespace {

using testing::hexBytes;
using testing::hexText;

constexpr AbsoluteTime kNow = 800'000'000;
// Encodes as 04 28 ff ff ff 01 4d: the kind, level 40, three absent levels, the name's length and
// "M".
const Accessory kMouse{"M", Accessory::Kind::mouse, 40, {}, {}, {}};

TEST(PhonePayloadsTest, ReportPayloadBytes) {
  struct Case {
    const char* name;
    DeviceReport report;
    std::uint8_t version;
    const char* bytes;
  };
  // Version 2 has a device byte after the version; version 1 has none. A reading is level, state
  // and a four-byte age with the high byte first: 80, charging, 30 s old is 50 02 0000001e, and an
  // absent one is ff 00 ffffffff. A list starts with its age, where ffffffff means no list at all
  // and 00000000 an empty list dated now. The date kNow + 10 is written as age 0.
  const Case cases[] = {
      {"version 2 with device, reading and list",
       {DeviceKind::iPad, BatteryReading{80, ChargeState::charging, kNow - 30}, std::nullopt,
        AccessoryList{{kMouse}, kNow - 60}},
       2,
       "0201"
       "50020000001e"
       "ff00ffffffff"
       "0000003c"
       "0428ffffff014d"},
      {"version 1 iPhone, watch only, no list",
       {DeviceKind::iPhone, std::nullopt, BatteryReading{100, ChargeState::full, kNow + 10}, std::nullopt},
       1,
       "01"
       "ff00ffffffff"
       "640300000000"
       "ffffffff"},
      {"empty list is a date and no records",
       {DeviceKind::watch, std::nullopt, std::nullopt, AccessoryList{{}, kNow}},
       2,
       "0202"
       "ff00ffffffff"
       "ff00ffffffff"
       "00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto payload = encodeReportPayload(c.report, kNow, c.version);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(hexText(*payload), c.bytes);
  }
  // What the Mac reads back (a future date reads as the message time).
  const DeviceReport report{DeviceKind::iPad, BatteryReading{5, ChargeState::onBattery, kNow - 7}, std::nullopt,
                            AccessoryList{{kMouse, kMouse}, kNow - 1}};
  EXPECT_EQ(decodeReportPayload(*encodeReportPayload(report, kNow), kNow), report);
}

TEST(PhonePayloadsTest, Version1SpeaksOnlyForAnIPhone) {
  EXPECT_FALSE(encodeReportPayload(DeviceReport{DeviceKind::iPad, {}, {}, {}}, kNow, 1).has_value());
  // An unknown version is refused even for an iPhone.
  EXPECT_FALSE(encodeReportPayload(DeviceReport{DeviceKind::iPhone, {}, {}, {}}, kNow, 3).has_value());
}

TEST(PhonePayloadsTest, ReadsFamilySections) {
  // After the version come sections of a type, a device and a body. Type 01 holds a reading and
  // type 02 an accessory list, whose age is followed by the length of its records, here 0007. The
  // Mac's absent reading (device 03) leaves no entry in the result.
  const auto family = decodeFamilyPayload(hexBytes("01"
                                                   "0100"
                                                   "500200000005"
                                                   "0103"
                                                   "ff00ffffffff"
                                                   "0202"
                                                   "00000009"
                                                   "0007"
                                                   "0428ffffff014d"),
                                          kNow);
  Family expected;
  expected.readings[DeviceKind::iPhone] = BatteryReading{80, ChargeState::charging, kNow - 5};
  expected.accessories[DeviceKind::watch] = AccessoryList{{kMouse}, kNow - 9};
  EXPECT_EQ(family, expected);

  expected.readings[DeviceKind::mac] = BatteryReading{55, ChargeState::pluggedIn, kNow};
  EXPECT_EQ(decodeFamilyPayload(encodeFamilyPayload(expected, kNow), kNow), expected);
  // The version alone is a valid family with nothing in it.
  EXPECT_EQ(decodeFamilyPayload(hexBytes("01"), kNow), Family{});
}

TEST(PhonePayloadsTest, RefusesMalformedFamilies) {
  // In order: empty input, unknown version, unknown section type, unknown device, a reading one
  // byte short, a length beyond the data, a length that cuts a record, and a section without its
  // device. The spaces only group the bytes.
  for (const char* bytes : {"", "02", "01 03 00", "01 01 04 500200000005", "01 01 00 5002000000",
                            "01 02 00 00000009 0008 0428ffffff014d", "01 02 00 00000009 0002 0428", "01 01"}) {
    SCOPED_TRACE(bytes);
    EXPECT_FALSE(decodeFamilyPayload(hexBytes(bytes), kNow).has_value());
  }
}

}  // namespace
}  // namespace voltaro::phone
