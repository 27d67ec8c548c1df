/*
 * Checks how the figures in power-source dictionaries become a percentage, a charge state and a
 * number of minutes. The fixture puts a list of fake sources behind a MacBattery; read() walks
 * that list to the first battery it can turn into a level and stamps the result with the loop's
 * time. The rules for charge state, minutes and current flow are also called directly with
 * hand-made dictionaries. Figures that can't be used are expected to give std::nullopt, or false
 * for isDraining, and not an error.
 */
#include "power/MacBattery.h"

#include <gtest/gtest.h>

#include "testing/ManualLoop.h"
#include "tests/support/FakePowerSourceProvider.h"

namespace voltaro {
namespace {

// The loop's clock starts here and isn't advanced, so a reading whose updatedAt equals kNow took
// its time from the loop.
constexpr AbsoluteTime kNow = 7.5e8;

// Builds a usable internal battery. merge keeps keys that are already present, so extra can add
// entries such as the power state but can't replace the type or the two capacities.
PowerDictionary battery(std::int64_t current, std::int64_t max, PowerDictionary extra = {}) {
  PowerDictionary description = {
      {"Type", "InternalBattery"}, {"Current Capacity", current}, {"Max Capacity", max}};
  description.merge(extra);
  return description;
}

class MacBatteryTest : public ::testing::Test {
 protected:
  void setSources(std::vector<std::optional<PowerDictionary>> sources) { provider_.sources = std::move(sources); }

  // Declaration order matters: battery_ takes references to the loop and the provider, so both
  // must be constructed before it and destroyed after it.
  ManualLoop loop_{kNow};
  FakePowerSourceProvider provider_;
  MacBattery battery_{provider_, loop_};
};

// The level is current * 100 / max, rounded and then held within 0 to 100. For example 4999 of
// 10000 is 49.99 and gives 50, 1 of 200 is 0.5 and gives 1, and 10100 of 10000 is 101 and gives
// 100.
TEST_F(MacBatteryTest, LevelIsTheRoundedClampedPercentOfTheFirstUsableBattery) {
  struct Case {
    const char* name;
    // Held as PowerValue rather than a number so that a row can supply text or a double.
    PowerValue current;
    PowerValue max;
    // Empty means that read() must give no reading at all, not a reading with level 0; the row
    // with -20 is the one that expects a real 0.
    std::optional<std::int64_t> level;
  };
  const Case cases[] = {
      {"49.99 rounds up", 4999, 10000, 50},
      {"49.49 rounds down", 4949, 10000, 49},
      {"a half rounds away from zero", 1, 200, 1},
      {"above max clamps", 10100, 10000, 100},
      {"negative clamps", -20, 100, 0},
      {"percent scale", 57, 100, 57},
      {"integral double counts as integer", 50.0, 100, 50},
      {"fractional double is no integer", 50.5, 100, std::nullopt},
      {"text is no integer", "50", 100, std::nullopt},
      {"max zero", 50, 0, std::nullopt},
      {"max negative", 50, -100, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setSources({PowerDictionary{{"Type", "InternalBattery"}, {"Current Capacity", c.current}, {"Max Capacity", c.max}}});
    const auto reading = battery_.read();
    if (!c.level) {
      EXPECT_EQ(reading, std::nullopt);
      continue;
    }
    // Stops the test here when there is no reading, since the lines below dereference it.
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->level, *c.level);
    EXPECT_EQ(reading->state, ChargeState::onBattery);
    EXPECT_EQ(reading->updatedAt, kNow);
  }
}

// Each source ahead of the 70 % battery fails for a different reason: no description, another
// type, no type, the type in the wrong case, no current capacity, and a maximum of zero. The 90 %
// battery after it shows that the first usable one wins, not the last or the fullest.
TEST_F(MacBatteryTest, ReadSkipsUnusableSourcesAndStopsAtTheFirstUsableOne) {
  PowerDictionary ups = {{"Type", "UPS"}, {"Current Capacity", 10}, {"Max Capacity", 100}};
  PowerDictionary noType = {{"Current Capacity", 20}, {"Max Capacity", 100}};
  PowerDictionary lowercase = {{"Type", "internalbattery"}, {"Current Capacity", 30}, {"Max Capacity", 100}};
  PowerDictionary noCurrent = {{"Type", "InternalBattery"}, {"Max Capacity", 100}};
  setSources({std::nullopt, ups, noType, lowercase, noCurrent, battery(0, 0), battery(70, 100), battery(90, 100)});
  EXPECT_EQ(battery_.read(), (BatteryReading{70, ChargeState::onBattery, kNow}));

  // Three ways of having no battery give the same empty result: a list without an internal
  // battery, an empty list, and no list at all.
  setSources({ups});
  EXPECT_EQ(battery_.read(), std::nullopt);
  setSources({});
  EXPECT_EQ(battery_.read(), std::nullopt);
  provider_.sources = std::nullopt;
  EXPECT_EQ(battery_.read(), std::nullopt);
}

// The power source state is looked at first: unless it is exactly the text "AC Power", the result
// is onBattery whatever the other flags say. On AC, charged beats charging, and with neither flag
// the result is pluggedIn. A flag counts only as a real boolean, so the integer 1 and the text
// "true" are passed over.
TEST_F(MacBatteryTest, ChargeStateFollowsPowerSourceStateThenChargedThenCharging) {
  struct Case {
    const char* name;
    PowerDictionary description;
    ChargeState state;
  };
  const Case cases[] = {
      {"no state", {{"Is Charging", true}}, ChargeState::onBattery},
      {"battery power while charging", {{"Power Source State", "Battery Power"}, {"Is Charging", true}},
       ChargeState::onBattery},
      {"state not text", {{"Power Source State", 1}, {"Is Charged", true}}, ChargeState::onBattery},
      {"state in other case", {{"Power Source State", "ac power"}, {"Is Charged", true}}, ChargeState::onBattery},
      {"charged and charging", {{"Power Source State", "AC Power"}, {"Is Charged", true}, {"Is Charging", true}},
       ChargeState::full},
      {"charging", {{"Power Source State", "AC Power"}, {"Is Charged", false}, {"Is Charging", true}},
       ChargeState::charging},
      {"charged as integer", {{"Power Source State", "AC Power"}, {"Is Charged", 1}}, ChargeState::pluggedIn},
      {"charging as text", {{"Power Source State", "AC Power"}, {"Is Charging", "true"}}, ChargeState::pluggedIn},
      {"neither", {{"Power Source State", "AC Power"}}, ChargeState::pluggedIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The descriptions here have no type or capacities, which works because chargeState is called
    // without read()'s search for a usable battery.
    EXPECT_EQ(MacBattery::chargeState(c.description), c.state);
  }
  // Ties the rule to read(): the same two entries in a complete battery description must show up
  // in the reading's state.
  setSources({battery(80, 100, {{"Power Source State", "AC Power"}, {"Is Charging", true}})});
  EXPECT_EQ(battery_.read(), (BatteryReading{80, ChargeState::charging, kNow}));
}

// Fractions are cut off before the range is checked: 90.7 gives 90, while 0.5 becomes 0 and is
// refused. 65535 lies just outside the range, and text and booleans are not converted.
TEST(ValidMinutesTest, AcceptsOneTo65534Only) {
  struct Case {
    PowerValue value;
    std::optional<std::int64_t> minutes;
  };
  const Case cases[] = {
      {0, std::nullopt},  {1, 1},           {90, 90},           {65534, 65534},    {65535, std::nullopt},
      {-5, std::nullopt}, {90.7, 90},       {0.5, std::nullopt}, {"90", std::nullopt}, {true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.minutes));
    EXPECT_EQ(validMinutes(c.value), c.minutes);
  }
  // find() gives nullptr for a missing key, so an absent entry ends up the same as an unusable
  // one.
  EXPECT_EQ(validMinutes(nullptr), std::nullopt);
}

// Discharging time is current capacity / flow * 60, so 3000 at -1000 gives 180. Charging time uses
// what is still to be filled: (5000 - 3000) / 2000 * 60 gives 60. The flow must be beyond 50 in
// the direction that the charging argument asks for; exactly 50 or -50, or the wrong sign, gives
// nothing.
TEST(AmperageMinutesTest, NeedsMoreThan50MilliamperesEachWay) {
  struct Case {
    const char* name;
    PowerDictionary properties;
    bool charging;
    std::optional<std::int64_t> minutes;
  };
  // The same figures as the first row, placed under "BatteryData" in the rows below to show where
  // the lookup goes next.
  const PowerDictionary nested = {{"InstantAmperage", -1000}, {"AppleRawCurrentCapacity", 3000},
                                  {"AppleRawMaxCapacity", 5000}};
  // Each key is looked up separately, so a top-level flow of -2000 combines with the nested
  // capacity of 3000 to give 90. The rounding row works out at 1 / 120 * 60 = 0.5 and gives 1.
  // With 5200 of 5000 nothing is left to fill, and the negative time becomes 0, which is still a
  // figure and not an empty result.
  const Case cases[] = {
      {"discharging", {{"InstantAmperage", -1000}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}},
       false, 180},
      {"discharging at -50", {{"InstantAmperage", -50}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}},
       false, std::nullopt},
      {"discharging at -51", {{"InstantAmperage", -51}, {"AppleRawCurrentCapacity", 51}, {"AppleRawMaxCapacity", 100}},
       false, 60},
      {"positive flow while not charging",
       {{"InstantAmperage", 1000}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}}, false,
       std::nullopt},
      {"charging", {{"InstantAmperage", 2000}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}}, true,
       60},
      {"charging at 50", {{"InstantAmperage", 50}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}},
       true, std::nullopt},
      {"charging at 51", {{"InstantAmperage", 51}, {"AppleRawCurrentCapacity", 49}, {"AppleRawMaxCapacity", 100}}, true,
       60},
      {"charging above max clamps to 0",
       {{"InstantAmperage", 2000}, {"AppleRawCurrentCapacity", 5200}, {"AppleRawMaxCapacity", 5000}}, true, 0},
      {"rounds halves away from zero",
       {{"InstantAmperage", -120}, {"AppleRawCurrentCapacity", 1}, {"AppleRawMaxCapacity", 5000}}, false, 1},
      {"all nested", {{"BatteryData", nested}}, false, 180},
      {"top level wins over nested", {{"BatteryData", nested}, {"InstantAmperage", -2000}}, false, 90},
      {"non-number top level falls back to nested", {{"BatteryData", nested}, {"InstantAmperage", "fast"}}, false, 180},
      {"nested that is no dictionary",
       {{"BatteryData", 5}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}}, false, std::nullopt},
      {"capacity missing", {{"InstantAmperage", -1000}, {"AppleRawCurrentCapacity", 3000}}, false, std::nullopt},
      {"fractional capacities", {{"InstantAmperage", -1000}, {"AppleRawCurrentCapacity", 2999.5}, {"AppleRawMaxCapacity", 5000}},
       false, 180},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(amperageMinutes(c.properties, c.charging), c.minutes);
  }
}

// Uses the same limit of 50 and the same lookup order as amperageMinutes, but needs no capacities.
TEST(IsDrainingTest, BelowMinus50AtTheTopLevelElseNested) {
  EXPECT_TRUE(isDraining({{"InstantAmperage", -51}}));
  EXPECT_FALSE(isDraining({{"InstantAmperage", -50}}));
  EXPECT_FALSE(isDraining({}));
  EXPECT_TRUE(isDraining({{"BatteryData", PowerDictionary{{"InstantAmperage", -300}}}}));
  // A numeric top-level value settles the answer, so the nested -300 isn't consulted.
  EXPECT_FALSE(isDraining({{"InstantAmperage", 20}, {"BatteryData", PowerDictionary{{"InstantAmperage", -300}}}}));
}

}  // namespace
}  // namespace voltaro
