#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "system/ChargeLimitBackend.h"

namespace voltaro {

inline constexpr const char* kPowerSupplyRoot = "/sys/class/power_supply";
inline constexpr const char* kChargeThresholdFile = "charge_control_end_threshold";

// The system battery's folder under `root`: the first (by name) supply of
// type "Battery" whose scope is not "Device" (a peripheral's) and that has a
// charge threshold file; none when there is no such battery.
std::optional<std::filesystem::path> findChargeThresholdBattery(const std::filesystem::path& root);

// The charge limit as the battery's end threshold in sysfs: limits 50–95 in
// steps of 5 are offered; writing needs root. Null when there is no threshold file.
std::unique_ptr<ChargeLimitBackend> makeSysfsChargeLimit(const std::filesystem::path& root);

}  // namespace voltaro
