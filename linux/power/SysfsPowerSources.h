#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "linux/power/PowerSupplies.h"
#include "power/PowerSourceProvider.h"

namespace voltaro {

// Points the sysfs root (normally "/sys") at another tree, for fake trees in
// tests and for inspecting a copied tree.
inline constexpr const char* kSysfsRootVariable = "VOLTARO_SYSFS_ROOT";

// $VOLTARO_SYSFS_ROOT when set and not empty, else "/sys".
std::filesystem::path sysfsRootFromEnvironment();

// Every supply under <root>/class/power_supply, sorted by name; none when
// that folder can't be listed.
std::optional<std::vector<PowerSupply>> readPowerSupplies(const std::filesystem::path& sysfsRoot);

// The power-source list and battery registry read from sysfs. Reads the tree
// afresh on every call; any thread.
class SysfsPowerSources final : public PowerSourceProvider {
 public:
  explicit SysfsPowerSources(std::filesystem::path sysfsRoot) : root_(std::move(sysfsRoot)) {}

  std::optional<std::vector<std::optional<PowerDictionary>>> powerSources() override;
  PowerDictionary smartBatteryProperties() override;

 private:
  std::filesystem::path root_;
};

}  // namespace voltaro
