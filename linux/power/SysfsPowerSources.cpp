/*
 * Turns the attribute files below a sysfs root into PowerSupply values and passes them to the
 * functions that build the power-source list and the battery properties. Both methods go through
 * readPowerSupplies, which lists the supply folders, sorts them and reads each one's attributes.
 * Only the root is kept between calls, so two calls in a row may see different states. When the
 * class folder can't be listed, the list is none but the battery properties are merely empty.
 */
#include "linux/power/SysfsPowerSources.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace voltaro {

namespace {

constexpr const char* kDefaultSysfsRoot = "/sys";
constexpr const char* kPowerSupplyClass = "class/power_supply";
// A sysfs attribute is at most one page.
constexpr std::size_t kAttributeSizeInBytes = 4096;

// One attribute's text; none when it is missing or its read fails (some fail
// with EIO or ENODATA while the hardware is busy). Plain read(2): these run
// on every power-source change.
std::optional<std::string> readAttribute(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, kAttributeSizeInBytes> buffer;
  // One read is enough for a whole attribute. No terminator is added, so the returned size sets
  // the string's length; an empty file gives an empty string, not none.
  const ssize_t size = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (size < 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(size));
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  // For "85\n", first is 0 and last is 1, so two characters are kept.
  return std::string(text.substr(first, last - first + 1));
}

PowerSupply readSupply(const std::filesystem::path& folder) {
  PowerSupply supply;
  supply.name = folder.filename().string();
  for (const auto attribute : kPowerSupplyAttributes) {
    // An unreadable attribute leaves no key, while a blank one is stored as an empty string.
    if (auto text = readAttribute(folder / attribute)) supply.attributes.emplace(std::string(attribute), trimmed(*text));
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
    // is_directory follows symbolic links, which is what the entries of a sysfs class folder are.
    // An entry that can't be examined is skipped.
    if (entry.is_directory(error)) folders.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the choice of the first system battery stable
  // between reads.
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
