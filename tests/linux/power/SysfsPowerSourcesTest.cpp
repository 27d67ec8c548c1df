/*
 * Runs SysfsPowerSources over fixture folders laid out like /sys and over temporary trees. The
 * first test follows each machine through MacBattery to the final reading and time estimate, while
 * the next two stop at the dictionaries in between, which helps to tell which layer broke. The
 * last test changes the process environment and puts it back, so it must not run beside other code
 * that reads the same variable.
 */
#include "linux/power/SysfsPowerSources.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "power/MacBattery.h"
#include "testing/ManualLoop.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using Estimate = MacTimeEstimate;

// Without the variable the path is relative, so the tests then have to start in the source folder.
std::filesystem::path fixture(const std::string& machine) {
  const char* source = std::getenv("VOLTARO_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "tests/linux/power/fixtures" / machine;
}

TEST(SysfsPowerSourcesTest, EachFixtureMachineGivesItsReadingAndEstimate) {
  struct Case {
    const char* machine;
    std::optional<BatteryReading> reading;
    std::optional<Estimate> estimate;
  };
  // The loop's clock stands at this time, so the time stamp in each reading can be compared
  // exactly.
  constexpr AbsoluteTime kNow = 1000;
  // Estimates are in seconds. For energy-discharging, 30 Wh at 10 W last 3 hours, 10800. For
  // charge-charging the kernel's own 90 minutes give 5400, not the 2 hours that the missing 1000
  // mAh would take at 500 mA. A machine with just a UPS has neither reading nor estimate.
  const Case cases[] = {
      {"energy-discharging", BatteryReading{60, ChargeState::onBattery, kNow}, Estimate::untilEmpty(10800)},
      {"energy-charging", BatteryReading{60, ChargeState::charging, kNow}, Estimate::untilFull(3600)},
      {"energy-full", BatteryReading{100, ChargeState::full, kNow}, Estimate::fullyCharged()},
      {"energy-threshold", BatteryReading{80, ChargeState::pluggedIn, kNow}, Estimate::notCharging()},
      {"charge-discharging", BatteryReading{50, ChargeState::onBattery, kNow}, Estimate::untilEmpty(7200)},
      {"charge-charging", BatteryReading{75, ChargeState::charging, kNow}, Estimate::untilFull(5400)},
      {"charge-full", BatteryReading{100, ChargeState::full, kNow}, Estimate::fullyCharged()},
      {"charge-threshold", BatteryReading{80, ChargeState::pluggedIn, kNow}, Estimate::notCharging()},
      {"two-batteries", BatteryReading{50, ChargeState::onBattery, kNow}, Estimate::untilEmpty(9000)},
      {"ups-desktop", std::nullopt, std::nullopt},
      {"no-battery", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    // Checked first, because a mistyped folder could pass for a machine without a battery in the
    // cases that expect nothing.
    ASSERT_TRUE(std::filesystem::is_directory(fixture(c.machine)));
    ManualLoop loop(kNow);
    SysfsPowerSources sources(fixture(c.machine));
    const MacBattery battery(sources, loop);
    EXPECT_EQ(battery.read(), c.reading);
    EXPECT_EQ(battery.timeEstimate(), c.estimate);
  }
}

TEST(SysfsPowerSourcesTest, DescribesAnEnergyBatteryInTheSystemsTerms) {
  SysfsPowerSources sources(fixture("energy-discharging"));
  const PowerDictionary battery = {
      {"Type", "InternalBattery"},       {"Name", "BAT0"},          {"Power Source State", "Battery Power"},
      {"Is Charging", false},            {"Is Charged", false},     {"Current Capacity", 60},
      {"Max Capacity", 100},
  };
  EXPECT_EQ(sources.powerSources(), (std::vector<std::optional<PowerDictionary>>{battery}));
  // 30 Wh and 50 Wh at 12 V; 10 W at 12 V, discharging.
  const PowerDictionary properties = {
      {"InstantAmperage", -833}, {"AppleRawCurrentCapacity", 2500}, {"AppleRawMaxCapacity", 4167}};
  // 10 W over 12 V is 833.3 mA, negative while discharging. 50 Wh over 12 V is 4166.7 mAh, rounded
  // up to 4167.
  EXPECT_EQ(sources.smartBatteryProperties(), properties);
}

TEST(SysfsPowerSourcesTest, DescribesAChargeBatteryWithKernelTimes) {
  SysfsPowerSources sources(fixture("charge-charging"));
  // The capacities stay in the driver's own unit here, 3000000 of 4000000, which is the 75 percent
  // the first test expects. The properties below hold the same charge in mAh.
  const PowerDictionary battery = {
      {"Type", "InternalBattery"},   {"Name", "BAT0"},           {"Power Source State", "AC Power"},
      {"Is Charging", true},         {"Is Charged", false},      {"Current Capacity", 3000000},
      {"Max Capacity", 4000000},     {"Time to Full Charge", 90},
  };
  EXPECT_EQ(sources.powerSources(), (std::vector<std::optional<PowerDictionary>>{battery}));
  const PowerDictionary properties = {
      {"InstantAmperage", 500}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 4000}};
  EXPECT_EQ(sources.smartBatteryProperties(), properties);
}

TEST(SysfsPowerSourcesTest, AMissingTreeHasNoListAndAnEmptyOneNoSources) {
  testing::TempHome home;
  SysfsPowerSources missing(home.path() / "nowhere");
  // nullopt says there is no list to read; the empty vector further down says the list was read
  // and holds nothing.
  EXPECT_EQ(missing.powerSources(), std::nullopt);
  EXPECT_EQ(missing.smartBatteryProperties(), PowerDictionary{});

  // The root handed over is the "sys" folder itself; class/power_supply is looked up below it.
  std::filesystem::create_directories(home.path() / "sys/class/power_supply");
  SysfsPowerSources empty(home.path() / "sys");
  EXPECT_EQ(empty.powerSources(), (std::vector<std::optional<PowerDictionary>>{}));
}

TEST(SysfsPowerSourcesTest, TheRootComesFromTheEnvironment) {
  const char* saved = std::getenv(kSysfsRootVariable);
  // Copied before the first change, since the pointer from getenv may not outlive unsetenv or
  // setenv.
  const std::string savedValue = saved ? saved : "";
  ::unsetenv(kSysfsRootVariable);
  EXPECT_EQ(sysfsRootFromEnvironment(), "/sys");
  ::setenv(kSysfsRootVariable, "", 1);
  // An empty variable counts as unset.
  EXPECT_EQ(sysfsRootFromEnvironment(), "/sys");
  ::setenv(kSysfsRootVariable, "/tmp/copied-sys", 1);
  EXPECT_EQ(sysfsRootFromEnvironment(), "/tmp/copied-sys");
  // The pointer now only tells whether the variable was set, so that an unset one is removed again
  // and not left empty. The checks above are EXPECT, not ASSERT, so this point is reached even
  // when one fails.
  if (saved) {
    ::setenv(kSysfsRootVariable, savedValue.c_str(), 1);
  } else {
    ::unsetenv(kSysfsRootVariable);
  }
}

}  // namespace
}  // namespace voltaro
