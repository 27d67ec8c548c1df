#include "linux/power/SysfsPowerSources.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/Files.h"

namespace voltaro {

namespace {

constexpr const char* kDefaultSysfsRoot = "/sys";
constexpr const char* kPowerSupplyClass = "class/power_supply";

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

PowerSupply readSupply(const std::filesystem::path& folder) {
  PowerSupply supply;
  supply.name = folder.filename().string();
  for (const auto attribute : kPowerSupplyAttributes) {
    // Some attributes fail to read (EIO, ENODATA) while the hardware is busy; they count as missing.
    if (auto text = readFile(folder / attribute)) supply.attributes.emplace(std::string(attribute), trimmed(*text));
  }
  return supply;
}

}  // namespace

std::filesystem::path sysfsRootFromEnvironment() {
  const char* value = std::getenv(kSysfsRootVariable);
  if (value == nullptr || *value == '\0') return kDefaultSysfsRoot;
  return value;
}

std::optional<std::vector<PowerSupply>> readPowerSupplies(const std::filesystem::path& sysfsRoot) {
  std::error_code error;
  std::filesystem::directory_iterator entries(sysfsRoot / kPowerSupplyClass, error);
  if (error) return std::nullopt;
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : entries) {
    if (entry.is_directory(error)) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  std::vector<PowerSupply> supplies;
  supplies.reserve(folders.size());
  for (const auto& folder : folders) supplies.push_back(readSupply(folder));
  return supplies;
}

std::optional<std::vector<std::optional<PowerDictionary>>> SysfsPowerSources::powerSources() {
  const auto supplies = readPowerSupplies(root_);
  if (!supplies) return std::nullopt;
  return powerSourceDescriptions(*supplies);
}

PowerDictionary SysfsPowerSources::smartBatteryProperties() {
  const auto supplies = readPowerSupplies(root_);
  if (!supplies) return {};
  return voltaro::smartBatteryProperties(*supplies);
}

}  // namespace voltaro
