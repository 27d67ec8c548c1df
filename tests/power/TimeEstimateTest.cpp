/*
 * Checks how MacBattery arrives at a time estimate and how that estimate is written as JSON and as
 * words. timeEstimate() takes the first internal battery's description, lets its power state
 * choose the charging or the emptying path, and then tries one figure after another, with the
 * registry properties as the later choices. Minutes become seconds on the way. The provider is a
 * fake whose call counters also show when it was asked.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "power/MacBattery.h"
#include "testing/ManualLoop.h"
#include "tests/support/FakePowerSourceProvider.h"

namespace voltaro {
namespace {

using Estimate = MacTimeEstimate;

// Neither constant has capacities, because the estimate doesn't require them as read() does.
const PowerDictionary kOnAc = {{"Type", "InternalBattery"}, {"Power Source State", "AC Power"}};
const PowerDictionary kOnBattery = {{"Type", "InternalBattery"}, {"Power Source State", "Battery Power"}};

// Entries in extra replace those of the same name in base. base is taken by value, so the shared
// constants stay unchanged.
PowerDictionary with(PowerDictionary base, PowerDictionary extra) {
  for (auto& [key, value] : extra) base.insert_or_assign(key, value);
  return base;
}

// On AC, charged comes first, then charging; with neither there is no figure. Charging tries "Time
// to Full Charge", "AvgTimeToFull" and the current flow, then reports a weak charger if the
// battery is draining, and otherwise calculating. The battery path tries "Time to Empty",
// "AvgTimeToEmpty" and the flow, then calculating. The first valid figure wins: 42 minutes gives
// 2520 seconds even though the average says 10.
TEST(TimeEstimateTest, FollowsThePowerPathAndTheFirstAvailableFigure) {
  struct Case {
    const char* name;
    PowerDictionary description;
    PowerDictionary properties;
    Estimate estimate;
  };
  const PowerDictionary charging = with(kOnAc, {{"Is Charging", true}});
  // As a flow this gives 3000 / 1000 * 60 = 180 minutes, or 10800 seconds. The row on AC that is
  // neither charged nor charging must ignore it.
  const PowerDictionary draining3000 = {
      {"InstantAmperage", -1000}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}};
  // Both 0 and 65535 count as unknown and pass the choice on to the next figure, while 65534 is
  // still accepted. A time of 0 worked out from the flow is different: it is a result, so 5200 of
  // 5000 gives untilFull(0) and doesn't fall through to calculating.
  const Case cases[] = {
      {"charged wins over charging", with(charging, {{"Is Charged", true}}), {}, Estimate::fullyCharged()},
      {"on AC, neither", kOnAc, draining3000, Estimate::notCharging()},
      {"time to full", with(charging, {{"Time to Full Charge", 42}}), {{"AvgTimeToFull", 10}}, Estimate::untilFull(2520)},
      {"unknown time to full falls to the average", with(charging, {{"Time to Full Charge", 65535}}),
       {{"AvgTimeToFull", 10}}, Estimate::untilFull(600)},
      {"then the current flow", with(charging, {{"Time to Full Charge", 0}}),
       {{"InstantAmperage", 2000}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}},
       Estimate::untilFull(3600)},
      {"full by flow clamps to zero", charging,
       {{"InstantAmperage", 2000}, {"AppleRawCurrentCapacity", 5200}, {"AppleRawMaxCapacity", 5000}},
       Estimate::untilFull(0)},
      {"charging but draining", charging, {{"InstantAmperage", -300}}, Estimate::chargerTooWeak()},
      {"charging, no figure yet", charging, {{"InstantAmperage", 20}}, Estimate::calculating(true)},
      {"charging, nothing known", charging, {}, Estimate::calculating(true)},
      {"time to empty", with(kOnBattery, {{"Time to Empty", 65534}}), {}, Estimate::untilEmpty(65534 * 60.0)},
      {"zero time to empty falls to the average", with(kOnBattery, {{"Time to Empty", 0}}), {{"AvgTimeToEmpty", 75}},
       Estimate::untilEmpty(4500)},
      {"unknown times fall to the flow", with(kOnBattery, {{"Time to Empty", 65535}}),
       with(draining3000, {{"AvgTimeToEmpty", 65535}}), Estimate::untilEmpty(10800)},
      {"flow at -50 gives no figure", kOnBattery,
       {{"InstantAmperage", -50}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}},
       Estimate::calculating(false)},
      {"battery path ignores charging", with(kOnBattery, {{"Is Charging", true}, {"Time to Full Charge", 30}}), {},
       Estimate::calculating(false)},
      {"no state is the battery path", {{"Type", "InternalBattery"}, {"Time to Empty", 5}}, {}, Estimate::untilEmpty(300)},
      {"state not text is the battery path", {{"Type", "InternalBattery"}, {"Power Source State", true}}, {},
       Estimate::calculating(false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh loop and provider for each row keep one row's properties from reaching the next.
    ManualLoop loop;
    FakePowerSourceProvider provider;
    provider.sources = std::vector<std::optional<PowerDictionary>>{c.description};
    provider.properties = c.properties;
    EXPECT_EQ(MacBattery(provider, loop).timeEstimate(), c.estimate);
  }
}

// The first internal battery here has a maximum of 0, so the two lookups part ways: read() moves
// on to the full one, while the estimate stays with the first and turns its 3 minutes into 180
// seconds. The UPS is passed over by both, although it claims to be charged.
TEST(TimeEstimateTest, UsesTheFirstInternalBatteryEvenWithoutCapacities) {
  // The reading below expects an updatedAt of 0, the time of a loop made without a start time.
  ManualLoop loop;
  FakePowerSourceProvider provider;
  const MacBattery battery(provider, loop);
  const PowerDictionary ups = {{"Type", "UPS"}, {"Power Source State", "AC Power"}, {"Is Charged", true}};
  const PowerDictionary first = with(kOnBattery, {{"Max Capacity", 0}, {"Current Capacity", 0}, {"Time to Empty", 3}});
  provider.sources = std::vector<std::optional<PowerDictionary>>{std::nullopt, ups, first,
      with(kOnAc, {{"Is Charged", true}, {"Current Capacity", 100}, {"Max Capacity", 100}})};

  // read skips the first (no usable capacity); the estimate does not.
  EXPECT_EQ(battery.read(), (BatteryReading{100, ChargeState::full, 0}));
  EXPECT_EQ(battery.internalBatteryDescription(), first);
  EXPECT_EQ(battery.timeEstimate(), Estimate::untilEmpty(180));
}

// The properties hold a usable average, so an estimate made from them alone would show up. Without
// an internal battery the result must be empty, and the property counter must still be 0 after all
// the calls.
TEST(TimeEstimateTest, NoInternalBatteryMeansNoEstimateAndNoRegistryRead) {
  ManualLoop loop;
  FakePowerSourceProvider provider;
  const MacBattery battery(provider, loop);
  provider.properties = {{"AvgTimeToEmpty", 10}};
  provider.sources = std::vector<std::optional<PowerDictionary>>{PowerDictionary{{"Type", "UPS"}}};
  EXPECT_EQ(battery.timeEstimate(), std::nullopt);
  provider.sources = std::nullopt;
  EXPECT_EQ(battery.timeEstimate(), std::nullopt);
  EXPECT_EQ(battery.internalBatteryDescription(), std::nullopt);
  EXPECT_EQ(provider.propertyCalls, 0);
}

// Nothing is cached between calls: the second estimate follows the changed description. The
// properties are fetched once per call as well, even though the description already has a valid
// time.
TEST(TimeEstimateTest, AsksTheProviderAfreshOnEveryCall) {
  ManualLoop loop;
  FakePowerSourceProvider provider;
  const MacBattery battery(provider, loop);
  provider.sources = std::vector<std::optional<PowerDictionary>>{with(kOnBattery, {{"Time to Empty", 10}})};
  EXPECT_EQ(battery.timeEstimate(), Estimate::untilEmpty(600));
  provider.sources = std::vector<std::optional<PowerDictionary>>{with(kOnBattery, {{"Time to Empty", 20}})};
  EXPECT_EQ(battery.timeEstimate(), Estimate::untilEmpty(1200));
  EXPECT_EQ(provider.sourceCalls, 2);
  EXPECT_EQ(provider.propertyCalls, 2);
}

// Times carry "seconds", calculating carries "charging", and the remaining cases carry just their
// name. The text is compared exactly, so key order and number format count: 10800 has no decimal
// point, while 90.5 keeps its fraction.
TEST(MacTimeEstimateTest, JsonNamesTheCaseAndItsValue) {
  struct Case {
    Estimate estimate;
    const char* json;
  };
  const Case cases[] = {
      {Estimate::untilEmpty(10800), R"({"case":"untilEmpty","seconds":10800})"},
      {Estimate::untilFull(90.5), R"({"case":"untilFull","seconds":90.5})"},
      {Estimate::calculating(true), R"({"case":"calculating","charging":true})"},
      {Estimate::calculating(false), R"({"case":"calculating","charging":false})"},
      {Estimate::chargerTooWeak(), R"({"case":"chargerTooWeak"})"},
      {Estimate::fullyCharged(), R"({"case":"fullyCharged"})"},
      {Estimate::notCharging(), R"({"case":"notCharging"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(dumpJson(toJson(c.estimate)), c.json);
  }
}

// 10800 seconds is three hours, and the zero minutes are still written; 2520 seconds is 42 minutes
// and leaves out the hours.
TEST(MacTimeEstimateTest, DescribesInPlainWords) {
  EXPECT_EQ(describe(Estimate::untilEmpty(10800)), "3 hr 0 min until empty");
  EXPECT_EQ(describe(Estimate::untilFull(2520)), "42 min until full");
  EXPECT_EQ(describe(Estimate::calculating(true)), "Calculating time until full…");
  EXPECT_EQ(describe(Estimate::notCharging()), "Plugged in, not charging");
}

}  // namespace
}  // namespace voltaro
