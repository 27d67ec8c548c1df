/*
 * Gives the dictionary lookups one shared spelling for each key and for the text values they are
 * compared with. Matching is exact, so a changed space or capital would make a lookup find nothing
 * rather than fail to compile.
 */
#pragma once

#include <string_view>

// Keys and values of power-source descriptions and of the smart-battery
// registry properties, as the system's power-source information names them.
namespace voltaro::power_keys {

// Power-source description.
inline constexpr std::string_view kType = "Type";
// A value of kType, not a key; MacBattery passes over sources of other types.
inline constexpr std::string_view kInternalBattery = "InternalBattery";
inline constexpr std::string_view kUps = "UPS";
inline constexpr std::string_view kName = "Name";
inline constexpr std::string_view kCurrentCapacity = "Current Capacity";
inline constexpr std::string_view kMaxCapacity = "Max Capacity";
inline constexpr std::string_view kPowerSourceState = "Power Source State";
// A value of kPowerSourceState; MacBattery takes anything else there as running on battery.
inline constexpr std::string_view kAcPower = "AC Power";
inline constexpr std::string_view kBatteryPower = "Battery Power";
inline constexpr std::string_view kIsCharged = "Is Charged";
inline constexpr std::string_view kIsCharging = "Is Charging";
inline constexpr std::string_view kTimeToEmpty = "Time to Empty";
inline constexpr std::string_view kTimeToFullCharge = "Time to Full Charge";

// Smart-battery properties.
inline constexpr std::string_view kAvgTimeToEmpty = "AvgTimeToEmpty";
inline constexpr std::string_view kAvgTimeToFull = "AvgTimeToFull";
// Signed: positive while charging, negative while discharging.
inline constexpr std::string_view kInstantAmperage = "InstantAmperage";
inline constexpr std::string_view kRawCurrentCapacity = "AppleRawCurrentCapacity";
inline constexpr std::string_view kRawMaxCapacity = "AppleRawMaxCapacity";
// Holds a nested dictionary, searched for the current and raw capacities when the top level has no
// number for them.
inline constexpr std::string_view kBatteryData = "BatteryData";

}  // namespace voltaro::power_keys
