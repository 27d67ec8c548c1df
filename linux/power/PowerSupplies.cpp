/*
 * Turns the text attributes of Linux power supplies into dictionaries under the names from
 * power_keys. powerSourceDescriptions gives one dictionary for each system battery or UPS, with
 * state, charge and remaining times; smartBatteryProperties gives the electrical measurements of
 * the first system battery. Both work only on the supplies passed in and keep no state between
 * calls. A measurement that is missing or unreadable is left out of the result, not replaced by
 * zero.
 */
#include "linux/power/PowerSupplies.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "power/PowerKeys.h"

namespace voltaro {

namespace keys = power_keys;

namespace {

// Kernel attribute names and values (Documentation/ABI/testing/sysfs-class-power).
constexpr std::string_view kTypeAttribute = "type";
constexpr std::string_view kScope = "scope";
constexpr std::string_view kPresent = "present";
constexpr std::string_view kOnline = "online";
constexpr std::string_view kStatus = "status";
constexpr std::string_view kCapacity = "capacity";
constexpr std::string_view kEnergyNow = "energy_now";    // µWh
constexpr std::string_view kEnergyFull = "energy_full";  // µWh
constexpr std::string_view kChargeNow = "charge_now";    // µAh
constexpr std::string_view kChargeFull = "charge_full";  // µAh
constexpr std::string_view kCurrentNow = "current_now";  // µA
constexpr std::string_view kPowerNow = "power_now";      // µW
constexpr std::string_view kVoltageNow = "voltage_now";  // µV
constexpr std::string_view kTimeToEmptyNow = "time_to_empty_now";  // s
constexpr std::string_view kTimeToFullNow = "time_to_full_now";    // s
constexpr std::string_view kTimeToEmptyAvg = "time_to_empty_avg";  // s
constexpr std::string_view kTimeToFullAvg = "time_to_full_avg";    // s

constexpr std::string_view kBatteryType = "Battery";
constexpr std::string_view kUpsType = "UPS";
constexpr std::string_view kMainsType = "Mains";
constexpr std::string_view kUsbTypePrefix = "USB";  // USB, USB_C, USB_PD, ...
constexpr std::string_view kDeviceScope = "Device";
constexpr std::string_view kCharging = "Charging";
constexpr std::string_view kDischarging = "Discharging";
constexpr std::string_view kFull = "Full";

// Also turns the quotient of micro units, which is in whole amperes or ampere-hours, into
// thousandths.
constexpr double kMicroPerMilli = 1000;

// An absent attribute matches nothing, so callers need no separate check.
bool attributeIs(const PowerSupply& supply, std::string_view key, std::string_view expected) {
  const std::string* value = supply.attribute(key);
  return value && *value == expected;
}

std::int64_t rounded(double value) { return static_cast<std::int64_t>(std::llround(value)); }

// Rounds to the nearest minute: 5400 s give 90, 100 s give 2 and 29 s give 0. A negative time
// counts as unknown.
std::optional<std::int64_t> minutesFromSeconds(const PowerSupply& supply, std::string_view key) {
  const auto seconds = supply.integer(key);
  if (!seconds || *seconds < 0) return std::nullopt;
  return rounded(static_cast<double>(*seconds) / 60);
}

void setIfPresent(PowerDictionary& dictionary, std::string_view key, std::optional<std::int64_t> value) {
  if (value) dictionary.insert_or_assign(std::string(key), PowerValue(*value));
}

// Current Capacity / Max Capacity: the percent figure, else energy or charge.
void addCapacities(PowerDictionary& description, const PowerSupply& supply) {
  // A percentage is stored against a maximum of 100, so 57 becomes 57 of 100 and the energy and
  // charge figures are not looked at.
  if (const auto percent = supply.integer(kCapacity)) {
    description.insert_or_assign(std::string(keys::kCurrentCapacity), PowerValue(*percent));
    description.insert_or_assign(std::string(keys::kMaxCapacity), PowerValue(std::int64_t{100}));
    return;
  }
  // Both figures must come from the same pair, since energy and charge have different units. Only
  // their ratio is comparable between supplies: 30000000 of 50000000 is 60 percent. When neither
  // pair is complete, both keys stay absent.
  for (const auto& [now, full] : {std::pair{kEnergyNow, kEnergyFull}, std::pair{kChargeNow, kChargeFull}}) {
    const auto nowValue = supply.integer(now);
    const auto fullValue = supply.integer(full);
    if (nowValue && fullValue) {
      description.insert_or_assign(std::string(keys::kCurrentCapacity), PowerValue(*nowValue));
      description.insert_or_assign(std::string(keys::kMaxCapacity), PowerValue(*fullValue));
      return;
    }
  }
}

// The power state comes from the chargers of the whole system, not from this battery's status. A
// battery that is neither charging nor full while plugged in therefore still reports AC power.
PowerDictionary batteryDescription(const PowerSupply& supply, bool externalPower) {
  PowerDictionary description;
  description.insert_or_assign(std::string(keys::kType), PowerValue(std::string(keys::kInternalBattery)));
  description.insert_or_assign(std::string(keys::kName), PowerValue(supply.name));
  const std::string_view state = externalPower ? keys::kAcPower : keys::kBatteryPower;
  description.insert_or_assign(std::string(keys::kPowerSourceState), PowerValue(std::string(state)));
  description.insert_or_assign(std::string(keys::kIsCharging), PowerValue(attributeIs(supply, kStatus, kCharging)));
  description.insert_or_assign(std::string(keys::kIsCharged), PowerValue(attributeIs(supply, kStatus, kFull)));
  addCapacities(description, supply);
  setIfPresent(description, keys::kTimeToEmpty, minutesFromSeconds(supply, kTimeToEmptyNow));
  setIfPresent(description, keys::kTimeToFullCharge, minutesFromSeconds(supply, kTimeToFullNow));
  return description;
}

PowerDictionary upsDescription(const PowerSupply& supply) {
  PowerDictionary description;
  description.insert_or_assign(std::string(keys::kType), PowerValue(std::string(keys::kUps)));
  description.insert_or_assign(std::string(keys::kName), PowerValue(supply.name));
  // A UPS is judged by its own status, whatever the other supplies say. Only "Discharging" means
  // battery power; a missing or different status counts as AC power.
  const bool onBattery = attributeIs(supply, kStatus, kDischarging);
  const std::string_view state = onBattery ? keys::kBatteryPower : keys::kAcPower;
  description.insert_or_assign(std::string(keys::kPowerSourceState), PowerValue(std::string(state)));
  description.insert_or_assign(std::string(keys::kIsCharging), PowerValue(attributeIs(supply, kStatus, kCharging)));
  description.insert_or_assign(std::string(keys::kIsCharged), PowerValue(attributeIs(supply, kStatus, kFull)));
  addCapacities(description, supply);
  return description;
}

// mA, negative while discharging; from current, else from power ÷ voltage.
std::optional<std::int64_t> instantAmperage(const PowerSupply& supply) {
  std::optional<double> milliamperes;
  if (const auto current = supply.integer(kCurrentNow)) {
    // 1500000 µA become 1500 mA.
    milliamperes = static_cast<double>(*current) / kMicroPerMilli;
  } else {
    const auto power = supply.integer(kPowerNow);
    const auto voltage = supply.integer(kVoltageNow);
    // Without a current reading both figures are needed, and a voltage of 0 would divide by zero.
    if (!power || !voltage || *voltage == 0) return std::nullopt;
    // 15000000 µW at 12000000 µV are 1.25 A, so 1250 mA. The voltage's sign is dropped so that
    // only the power reading can make the result negative.
    milliamperes = static_cast<double>(*power) / static_cast<double>(std::llabs(*voltage)) * kMicroPerMilli;
  }
  // Drivers disagree on the sign; the status doesn't.
  if (attributeIs(supply, kStatus, kDischarging)) milliamperes = -std::fabs(*milliamperes);
  // With any other status, or none, the sign stays as the driver reported it.
  if (attributeIs(supply, kStatus, kCharging)) milliamperes = std::fabs(*milliamperes);
  return rounded(*milliamperes);
}

// mAh from charge, else energy ÷ voltage.
std::optional<std::int64_t> rawCapacity(const PowerSupply& supply, std::string_view charge, std::string_view energy) {
  // A charge reading needs no voltage: 4500000 µAh become 4500 mAh.
  if (const auto microAmpereHours = supply.integer(charge)) {
    return rounded(static_cast<double>(*microAmpereHours) / kMicroPerMilli);
  }
  const auto microWattHours = supply.integer(energy);
  const auto voltage = supply.integer(kVoltageNow);
  if (!microWattHours || !voltage || *voltage == 0) return std::nullopt;
  // 50000000 µWh at 12500000 µV are 4 Ah, so 4000 mAh. The voltage is the present one, so even the
  // full capacity worked out this way shifts as the voltage does.
  return rounded(static_cast<double>(*microWattHours) / static_cast<double>(std::llabs(*voltage)) * kMicroPerMilli);
}

}  // namespace

// Names every attribute looked up in this code; a new lookup belongs here as well.
const std::vector<std::string_view> kPowerSupplyAttributes = {
    kTypeAttribute, kScope,      kPresent,   kOnline,     kStatus,         kCapacity,      kEnergyNow,
    kEnergyFull,    kChargeNow,  kChargeFull, kCurrentNow, kPowerNow,      kVoltageNow,    kTimeToEmptyNow,
    kTimeToFullNow, kTimeToEmptyAvg, kTimeToFullAvg};

// The pointer leads into this supply's own map, so it must not be kept longer than the supply or
// the entry.
const std::string* PowerSupply::attribute(std::string_view key) const {
  const auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> PowerSupply::integer(std::string_view key) const {
  const std::string* text = attribute(key);
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text->data() + text->size();
  const auto [ptr, error] = std::from_chars(text->data(), end, value);
  // The whole text must be a number in range: "-1500" is read, while "57%" or a number with a
  // trailing newline gives nullopt.
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Batteries with scope "Device", which power a peripheral and not the computer, are left out. A
// missing scope is accepted, and a missing or unreadable present attribute counts as present.
bool isSystemBattery(const PowerSupply& supply) {
  return attributeIs(supply, kTypeAttribute, kBatteryType) && !attributeIs(supply, kScope, kDeviceScope) &&
         supply.integer(kPresent).value_or(1) != 0;
}

bool hasExternalPower(const std::vector<PowerSupply>& supplies) {
  for (const auto& supply : supplies) {
    const std::string* type = supply.attribute(kTypeAttribute);
    if (!type) continue;
    // The prefix takes in the whole USB family, such as USB_C and USB_PD.
    const bool isCharger = *type == kMainsType || std::string_view(*type).starts_with(kUsbTypePrefix);
    // A charger without a readable online value counts as unplugged. Any value above 0 is online,
    // not just 1.
    if (isCharger && supply.integer(kOnline).value_or(0) > 0) return true;
  }
  return false;
}

std::vector<std::optional<PowerDictionary>> powerSourceDescriptions(const std::vector<PowerSupply>& supplies) {
  // Worked out once over all supplies, because a charger may come after the battery in the list.
  const bool externalPower = hasExternalPower(supplies);
  std::vector<std::optional<PowerDictionary>> descriptions;
  for (const auto& supply : supplies) {
    if (isSystemBattery(supply)) {
      descriptions.emplace_back(batteryDescription(supply, externalPower));
    } else if (attributeIs(supply, kTypeAttribute, kUpsType)) {
      // Other supplies, chargers among them, add no entry. The result keeps the order of the input
      // but its indexes can differ, and each entry added here holds a dictionary.
      descriptions.emplace_back(upsDescription(supply));
    }
  }
  return descriptions;
}

PowerDictionary smartBatteryProperties(const std::vector<PowerSupply>& supplies) {
  PowerDictionary properties;
  for (const auto& supply : supplies) {
    // Skipped supplies don't end the search, so a mouse battery or charger listed first doesn't
    // hide the system battery.
    if (!isSystemBattery(supply)) continue;
    setIfPresent(properties, keys::kInstantAmperage, instantAmperage(supply));
    setIfPresent(properties, keys::kRawCurrentCapacity, rawCapacity(supply, kChargeNow, kEnergyNow));
    setIfPresent(properties, keys::kRawMaxCapacity, rawCapacity(supply, kChargeFull, kEnergyFull));
    setIfPresent(properties, keys::kAvgTimeToEmpty, minutesFromSeconds(supply, kTimeToEmptyAvg));
    setIfPresent(properties, keys::kAvgTimeToFull, minutesFromSeconds(supply, kTimeToFullAvg));
    // Only the first system battery counts, even when it lacks some values; later ones neither
    // fill the gaps nor add to the sums. Without a system battery the dictionary is empty.
    break;
  }
  return properties;
}

}  // namespace voltaro
