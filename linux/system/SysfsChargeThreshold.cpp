/*
 * Finds the battery whose charging can be capped and reads and writes its threshold file. The
 * battery is picked once, when the backend is made; the backend keeps the file's path and opens
 * the file anew for each read or write.
 */
#include "linux/system/SysfsChargeThreshold.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "base/Files.h"

namespace voltaro {
namespace {

constexpr std::int64_t kLowestLimit = 50;
constexpr std::int64_t kHighestLimit = 95;
constexpr std::int64_t kLimitStep = 5;
constexpr std::int64_t kMaxThreshold = 100;

// Sysfs values usually end in a newline, which would spoil the comparisons and the number parsing.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string attribute(const std::filesystem::path& folder, const char* name) {
  // A missing file reads as empty text, so a folder without a type is not taken for a battery.
  return trimmed(readFile(folder / name).value_or(""));
}

class SysfsChargeThreshold final : public ChargeLimitBackend {
 public:
  explicit SysfsChargeThreshold(std::filesystem::path file) : file_(std::move(file)) {}

  std::optional<std::vector<std::int64_t>> offeredLimits() override {
    std::vector<std::int64_t> limits;
    // Gives 50, 55 and so on up to 95, ten values.
    for (std::int64_t limit = kLowestLimit; limit <= kHighestLimit; limit += kLimitStep) limits.push_back(limit);
    return limits;
  }

  std::optional<std::uint8_t> currentLimit() override {
    std::optional<std::string> text = readFile(file_);
    if (!text) return std::nullopt;
    std::string value = trimmed(*text);
    int limit = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
    // The whole text must be a number from 0 to 100, so 80% or -1 gives none and the cast below
    // can't overflow.
    if (error != std::errc() || end != value.data() + value.size() || limit < 0 || limit > kMaxThreshold) {
      return std::nullopt;
    }
    return static_cast<std::uint8_t>(limit);
  }

  // Written in place: a sysfs attribute takes one write, never a rename.
  std::optional<bool> setLimit(std::uint8_t limit) override {
    std::ofstream file(file_, std::ios::out | std::ios::trunc);
    if (!file) return false;
    // As a std::uint8_t the limit would be written as a character: 80 as P.
    file << static_cast<int>(limit) << '\n';
    // Flushed here so that a write the kernel refuses shows in good().
    file.flush();
    return file.good();
  }

 private:
  std::filesystem::path file_;
};

}  // namespace

std::optional<std::filesystem::path> findChargeThresholdBattery(const std::filesystem::path& root) {
  std::error_code error;
  std::vector<std::filesystem::path> supplies;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) supplies.push_back(entry.path());
  // Directory order is unspecified; sorting makes BAT0 come before BAT1 each time.
  std::sort(supplies.begin(), supplies.end());
  for (const auto& supply : supplies) {
    // Scope Device marks a battery in a peripheral, such as a mouse, not the computer's own.
    if (attribute(supply, "type") != "Battery" || attribute(supply, "scope") == "Device") continue;
    if (std::filesystem::exists(supply / kChargeThresholdFile, error)) return supply;
  }
  return std::nullopt;
}

std::unique_ptr<ChargeLimitBackend> makeSysfsChargeLimit(const std::filesystem::path& root) {
  std::optional<std::filesystem::path> battery = findChargeThresholdBattery(root);
  if (!battery) return nullptr;
  return std::make_unique<SysfsChargeThreshold>(*battery / kChargeThresholdFile);
}

}  // namespace voltaro
