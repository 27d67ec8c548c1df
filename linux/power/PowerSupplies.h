#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "power/PowerValue.h"

namespace voltaro {

// One entry of the kernel's power_supply class: its folder name and the text
// of the attributes we read, whitespace trimmed.
struct PowerSupply {
  std::string name;
  std::map<std::string, std::string, std::less<>> attributes;

  bool operator==(const PowerSupply&) const = default;

  const std::string* attribute(std::string_view key) const;
  // The attribute as a decimal integer; none when missing or not a number.
  std::optional<std::int64_t> integer(std::string_view key) const;
};

// The attributes read from each supply.
extern const std::vector<std::string_view> kPowerSupplyAttributes;

// True for a battery of the computer itself: type Battery, scope not Device,
// and not reported absent.
bool isSystemBattery(const PowerSupply& supply);
// True while a Mains or USB supply is online.
bool hasExternalPower(const std::vector<PowerSupply>& supplies);

// The power-source descriptions of the supplies, in their order: each system
// battery as an "InternalBattery", each UPS as a "UPS"; chargers and the
// batteries of peripherals are no power sources.
std::vector<std::optional<PowerDictionary>> powerSourceDescriptions(const std::vector<PowerSupply>& supplies);

// The smart-battery properties of the first system battery; empty without one.
// Currents in mA (negative while discharging), capacities in mAh, times in
// minutes.
PowerDictionary smartBatteryProperties(const std::vector<PowerSupply>& supplies);

}  // namespace voltaro
