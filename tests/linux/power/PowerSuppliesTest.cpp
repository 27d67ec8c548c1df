/*
 * Checks how power supply attributes, held as plain string maps, turn into power source
 * descriptions and smart battery properties. The tests build their supplies in memory with
 * supply() and battery(), hand them to powerSourceDescriptions or smartBatteryProperties, and
 * compare the resulting dictionary entries. Where one key of the first description is enough,
 * sourceValue stands in between, so the battery under test has to come first in the list. Nothing
 * is read from the disk and no state is kept between tests, so they can run in any order.
 */
#include "linux/power/PowerSupplies.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

PowerSupply supply(std::string name, std::map<std::string, std::string, std::less<>> attributes) {
  return PowerSupply{std::move(name), std::move(attributes)};
}

// emplace does not replace an existing key, so a "type" given by the caller would win over
// "Battery".
PowerSupply battery(std::map<std::string, std::string, std::less<>> attributes) {
  attributes.emplace("type", "Battery");
  return supply("BAT0", std::move(attributes));
}

// The value under `key` in the first description.
std::optional<PowerValue> sourceValue(const std::vector<PowerSupply>& supplies, std::string_view key) {
  const auto descriptions = powerSourceDescriptions(supplies);
  // No descriptions, an empty first one and a missing key give the same nullopt, so a test that
  // expects nullopt cannot tell them apart.
  if (descriptions.empty() || !descriptions.front()) return std::nullopt;
  const PowerValue* value = find(*descriptions.front(), key);
  // The pointer leads into the local descriptions, so the value is copied out before they go.
  return value ? std::optional<PowerValue>(*value) : std::nullopt;
}

TEST(PowerSuppliesTest, OnlySystemBatteriesAreInternalAndUpsesAreListedApart) {
  // BAT0 has no scope and still counts as a system battery, as BAT2 does with an explicit one.
  // BAT1 is dropped because present is 0, and the mouse because its scope is Device.
  const std::vector<PowerSupply> supplies = {
      supply("AC", {{"type", "Mains"}, {"online", "1"}}),
      battery({{"capacity", "50"}}),
      supply("BAT1", {{"type", "Battery"}, {"present", "0"}}),
      supply("BAT2", {{"type", "Battery"}, {"scope", "System"}, {"capacity", "70"}}),
      supply("hid-mouse", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"}}),
      supply("ups", {{"type", "UPS"}, {"status", "Discharging"}, {"capacity", "30"}}),
  };
  std::vector<std::string> listed;
  for (const auto& description : powerSourceDescriptions(supplies)) {
    ASSERT_TRUE(description.has_value());
    listed.push_back(*find(*description, "Type")->text() + " " + *find(*description, "Name")->text() + " " +
                     *find(*description, "Power Source State")->text());
  }
  // The batteries take their state from the online mains supply, the UPS from its own status. The
  // order is that of the supplies.
  EXPECT_EQ(listed, (std::vector<std::string>{"InternalBattery BAT0 AC Power", "InternalBattery BAT2 AC Power",
                                              "UPS ups Battery Power"}));
}

TEST(PowerSuppliesTest, AnyOnlineMainsOrUsbSupplyMeansAcPower) {
  struct Case {
    const char* name;
    std::vector<PowerSupply> chargers;
    bool external;
  };
  // An online value of 2 counts as much as 1, and one online charger outweighs an offline one. An
  // empty value counts as offline, and a UPS does not count even when online.
  const Case cases[] = {
      {"no charger", {}, false},
      {"mains offline", {supply("AC", {{"type", "Mains"}, {"online", "0"}})}, false},
      {"mains online", {supply("AC", {{"type", "Mains"}, {"online", "1"}})}, true},
      {"usb-c programmable", {supply("ucsi", {{"type", "USB"}, {"online", "2"}})}, true},
      {"usb pd type", {supply("pd", {{"type", "USB_PD"}, {"online", "1"}})}, true},
      {"one of two", {supply("A", {{"type", "USB"}, {"online", "0"}}), supply("B", {{"type", "Mains"}, {"online", "1"}})},
       true},
      {"unreadable online", {supply("AC", {{"type", "Mains"}, {"online", ""}})}, false},
      {"a UPS is no charger", {supply("ups", {{"type", "UPS"}, {"online", "1"}})}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The battery goes in first, since sourceValue looks at the first description. It says
    // Discharging in every case, so "AC Power" can come from the chargers alone.
    std::vector<PowerSupply> supplies = {battery({{"status", "Discharging"}})};
    supplies.insert(supplies.end(), c.chargers.begin(), c.chargers.end());
    const auto state = sourceValue(supplies, "Power Source State");
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(*state->text(), c.external ? "AC Power" : "Battery Power");
  }
}

TEST(PowerSuppliesTest, CapacitiesPreferThePercentThenEnergyThenCharge) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> attributes;
    std::optional<std::int64_t> current;
    std::optional<std::int64_t> max;
  };
  // A percentage is reported against 100, so 42 gives 42 of 100 and the energy pair beside it is
  // ignored. A pair counts only when complete: energy_now without energy_full is passed over for
  // charge, 1 of 4. "4x" must not be read as 4.
  const Case cases[] = {
      {"percent", {{"capacity", "42"}, {"energy_now", "1"}, {"energy_full", "2"}}, 42, 100},
      {"energy", {{"energy_now", "100"}, {"energy_full", "200"}, {"charge_now", "1"}, {"charge_full", "4"}}, 100, 200},
      {"charge", {{"charge_now", "1"}, {"charge_full", "4"}}, 1, 4},
      {"half an energy pair falls to charge", {{"energy_now", "100"}, {"charge_now", "1"}, {"charge_full", "4"}}, 1, 4},
      {"garbage percent", {{"capacity", "4x"}}, std::nullopt, std::nullopt},
      {"nothing", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PowerSupply> supplies = {battery(c.attributes)};
    const auto current = sourceValue(supplies, "Current Capacity");
    const auto max = sourceValue(supplies, "Max Capacity");
    // A missing key and a value that is no integer both end up as nullopt here.
    EXPECT_EQ(current ? current->integer() : std::nullopt, c.current);
    EXPECT_EQ(max ? max->integer() : std::nullopt, c.max);
  }
}

TEST(PowerSuppliesTest, SmartPropertiesSignTheCurrentByStatusAndConvertUnits) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> attributes;
    PowerDictionary properties;
  };
  // Micro-units become milli-units, and the status decides the sign: 1500000 while discharging
  // gives -1500, -1500000 while charging gives 1500. Without a current, 6000000 over 12000000 is
  // half an ampere, so -500; a zero voltage gives no entry instead of a division by zero. Results
  // round to the nearest: 2500.4 to 2500, 5000.6 to 5001, and 89 seconds to 1 minute.
  const Case cases[] = {
      {"positive current while discharging", {{"status", "Discharging"}, {"current_now", "1500000"}},
       {{"InstantAmperage", -1500}}},
      {"negative current while charging", {{"status", "Charging"}, {"current_now", "-1500000"}},
       {{"InstantAmperage", 1500}}},
      {"other status keeps the driver's sign", {{"status", "Not charging"}, {"current_now", "-2000"}},
       {{"InstantAmperage", -2}}},
      {"power over voltage", {{"status", "Discharging"}, {"power_now", "6000000"}, {"voltage_now", "12000000"}},
       {{"InstantAmperage", -500}}},
      {"power without voltage", {{"status", "Discharging"}, {"power_now", "6000000"}, {"voltage_now", "0"}}, {}},
      {"charge in mAh", {{"charge_now", "2500400"}, {"charge_full", "5000600"}},
       {{"AppleRawCurrentCapacity", 2500}, {"AppleRawMaxCapacity", 5001}}},
      {"energy over voltage", {{"energy_now", "24000000"}, {"energy_full", "48000000"}, {"voltage_now", "12000000"}},
       {{"AppleRawCurrentCapacity", 2000}, {"AppleRawMaxCapacity", 4000}}},
      {"average times in minutes", {{"time_to_empty_avg", "3600"}, {"time_to_full_avg", "89"}},
       {{"AvgTimeToEmpty", 60}, {"AvgTimeToFull", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole dictionaries are compared, so an extra key fails a case as surely as a wrong number.
    EXPECT_EQ(smartBatteryProperties({battery(c.attributes)}), c.properties);
  }
  // A charger alone has no battery to describe, which gives an empty dictionary.
  EXPECT_EQ(smartBatteryProperties({supply("AC", {{"type", "Mains"}, {"online", "1"}})}), PowerDictionary{});
}

TEST(PowerSuppliesTest, KernelTimesBecomeMinutesAndStatusBecomesFlags) {
  // 7170 seconds are 119.5 minutes, which round up to 120. A time of 0 is a real value and stays
  // in the description.
  const std::vector<PowerSupply> full = {
      battery({{"status", "Full"}, {"time_to_empty_now", "7170"}, {"time_to_full_now", "0"}})};
  // value() throws when the key is missing, so the test fails there instead of comparing nothing.
  EXPECT_EQ(sourceValue(full, "Is Charged").value().boolean(), true);
  EXPECT_EQ(sourceValue(full, "Is Charging").value().boolean(), false);
  EXPECT_EQ(sourceValue(full, "Time to Empty").value().integer(), 120);
  EXPECT_EQ(sourceValue(full, "Time to Full Charge").value().integer(), 0);
  const std::vector<PowerSupply> charging = {battery({{"status", "Charging"}, {"time_to_full_now", "-1"}})};
  EXPECT_EQ(sourceValue(charging, "Is Charging").value().boolean(), true);
  // A negative time means no key at all, unlike the 0 above.
  EXPECT_EQ(sourceValue(charging, "Time to Full Charge"), std::nullopt);
}

}  // namespace
}  // namespace voltaro
