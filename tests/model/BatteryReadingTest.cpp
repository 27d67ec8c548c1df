/*
 * Covers the device kinds, the charge states and the battery reading built on them. Texts and
 * ordinals are the stored and sent forms and are pinned apart from the names on screen. Readings
 * are then judged against a given current time: how their age reads, whether they still count as
 * fresh, and how long a reload may wait after a change. Times are seconds since the start of 2001,
 * and the clock is passed in, so results do not depend on when the tests run.
 */
#include "model/BatteryReading.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "model/DeviceNames.h"

namespace voltaro {
namespace {

TEST(DeviceKindTest, RawTextsOrdinalsAndNames) {
  EXPECT_EQ(deviceKindFromRawText("watch"), DeviceKind::watch);
  EXPECT_EQ(deviceKindFromRawText("iPhone"), std::nullopt) << "case-sensitive";
  EXPECT_EQ(deviceKindFromRawText(""), std::nullopt);
  EXPECT_EQ(deviceKindFromOrdinal(1), DeviceKind::iPad);
  EXPECT_EQ(deviceKindFromOrdinal(4), std::nullopt);
  EXPECT_EQ(symbolName(DeviceKind::mac), "laptopcomputer");
  // Writing a kind as text and reading it back must give the same kind for the whole list.
  for (DeviceKind kind : kAllDeviceKinds) EXPECT_EQ(deviceKindFromRawText(rawText(kind)), kind);
}

// The names on screen changed; what is stored and sent did not.
TEST(DeviceKindTest, NamesOnScreenBesideTheStoredForms) {
  struct Case {
    DeviceKind kind;
    const char* raw;
    std::uint8_t ordinal;
    const char* display;
    const char* named;  // deviceName with the computer called "Desk Linux"
  };
  // The computer's own name replaces the display name for the mac kind alone. An empty name falls
  // back to "Computer".
  const Case cases[] = {
      {DeviceKind::iPhone, "iphone", 0, "Phone", "Phone"},
      {DeviceKind::iPad, "ipad", 1, "Tablet", "Tablet"},
      {DeviceKind::watch, "watch", 2, "Watch", "Watch"},
      {DeviceKind::mac, "mac", 3, "Computer", "Desk Linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(rawText(c.kind), c.raw);
    EXPECT_EQ(ordinal(c.kind), c.ordinal);
    EXPECT_EQ(displayName(c.kind), c.display);
    EXPECT_EQ(deviceName(c.kind, "Desk Linux"), c.named);
    EXPECT_EQ(deviceName(c.kind, ""), c.display) << "a computer without a name";
  }
}

TEST(ChargeStateTest, AcceptsRawValuesZeroToFourOnly) {
  EXPECT_EQ(chargeStateFromRaw(4), ChargeState::pluggedIn);
  EXPECT_EQ(chargeStateFromRaw(5), std::nullopt);
  EXPECT_EQ(chargeStateFromRaw(-1), std::nullopt);
  EXPECT_EQ(text(ChargeState::full), "Fully charged");
  EXPECT_EQ(text(ChargeState::onBattery), "On battery");
}

TEST(BatteryReadingTest, AgeTextAtEveryBoundary) {
  struct Case {
    double age;
    const char* expected;
  };
  // Ages are cut down to whole units, not rounded: 3599 s is 59 minutes and 7199 s still 1 hour.
  // Only days have a plural form here, from 172800 s on, and a date in the future reads as "just
  // now".
  const Case cases[] = {
      {59.9, "just now"},     {60, "1 min ago"},        {3599, "59 min ago"},    {3600, "1 hr ago"},
      {7199, "1 hr ago"},     {86399, "23 hr ago"},     {86400, "1 day ago"},    {172799, "1 day ago"},
      {172800, "2 days ago"}, {-120, "just now"},
  };
  const AbsoluteTime now = 800000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.age);
    EXPECT_EQ(ageText(now - c.age, now), c.expected);
  }
  // 1e30 seconds is about 1.2e25 days, far beyond a 64-bit integer, so the number of days must not
  // be squeezed into one.
  EXPECT_TRUE(ageText(-1e30, now).ends_with(" days ago")) << "huge ages do not overflow";
}

TEST(BatteryReadingTest, FreshnessByKindInclusiveAtTheLimit) {
  const AbsoluteTime now = 1000000;
  auto reading = [&](double age) { return BatteryReading{50, ChargeState::onBattery, now - age}; };
  // Phone and tablet readings last 900 s and watch readings 3600 s, with the limit itself still
  // fresh. The computer's reading does not expire, not even after a week, and counts as fresh even
  // when there is none.
  EXPECT_TRUE(isFresh(DeviceKind::iPhone, reading(900), now));
  EXPECT_FALSE(isFresh(DeviceKind::iPhone, reading(900.001), now));
  EXPECT_FALSE(isFresh(DeviceKind::iPad, reading(901), now));
  EXPECT_TRUE(isFresh(DeviceKind::watch, reading(3000), now));
  EXPECT_TRUE(isFresh(DeviceKind::watch, reading(3600), now));
  EXPECT_FALSE(isFresh(DeviceKind::watch, reading(3601), now));
  EXPECT_TRUE(isFresh(DeviceKind::iPhone, reading(-120), now)) << "future readings are fresh";
  EXPECT_TRUE(isFresh(DeviceKind::mac, reading(7 * 86400), now));
  EXPECT_TRUE(isFresh(DeviceKind::mac, std::nullopt, now));
  EXPECT_FALSE(isFresh(DeviceKind::watch, std::nullopt, now));
}

TEST(BatteryReadingTest, ReloadDelayRules) {
  const BatteryReading charging80{80, ChargeState::charging, 10};
  struct Case {
    std::optional<BatteryReading> newReading;
    std::optional<BatteryReading> oldReading;
    double expected;
  };
  // A reading that appears, vanishes or changes its state asks for a reload at once. A changed
  // level alone waits 600 s. A newer date with the same level and state is no visible change, so
  // the usual 1800 s apply.
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1800},
      {charging80, std::nullopt, 0},
      {std::nullopt, charging80, 0},
      {BatteryReading{80, ChargeState::full, 10}, charging80, 0},
      {BatteryReading{81, ChargeState::charging, 10}, charging80, 600},
      {BatteryReading{80, ChargeState::charging, 99999}, charging80, 1800},
  };
  for (const auto& c : cases) EXPECT_EQ(reloadDelay(c.newReading, c.oldReading), c.expected);
}

TEST(BatteryReadingTest, JsonRoundTripAndRejections) {
  // The two epochs lie 978307200 s apart, which gives 750000000 + 978307200 = 1728307200 as Unix
  // time.
  const auto decoded = readingFromJson(*parseJson(R"({"level": 42, "state": 2, "updatedAt": 7.5e8})"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (BatteryReading{42, ChargeState::charging, 750000000}));
  // 7.5e8 seconds after 2001-01-01 is 2024-10-07 13:20:00 UTC.
  EXPECT_EQ(unixFromAbsolute(decoded->updatedAt), 1728307200);

  const BatteryReading reading{7, ChargeState::pluggedIn, 123.5};
  EXPECT_EQ(dumpJson(toJson(reading)), R"({"level":7,"state":4,"updatedAt":123.5})");
  EXPECT_EQ(readingFromJson(*parseJson(dumpJson(toJson(reading)))), reading);

  // All three values are required and must be numbers. Here null is a failure, and a state outside
  // 0 to 4 is refused instead of being read as unknown.
  for (const char* bad : {R"({"level": 42, "state": 7, "updatedAt": 1})", R"({"level": 42, "updatedAt": 1})",
                          R"({"level": "42", "state": 1, "updatedAt": 1})",
                          R"({"level": 42, "state": 1, "updatedAt": null})", R"([42, 1, 1])"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(readingFromJson(*parseJson(bad)));
  }
}

}  // namespace
}  // namespace voltaro
