#include "accessories/MacAccessories.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "base/Text.h"

namespace voltaro {
namespace {

std::optional<std::int64_t> clampedLevel(std::optional<std::int64_t> level) {
  if (!level) return std::nullopt;
  return std::clamp<std::int64_t>(*level, 0, 100);
}

bool hasAnyLevel(const Accessory& accessory) {
  return accessory.level || accessory.left || accessory.right || accessory.chargingCase;
}

// A connected device that is named and identified by its minor type, vendor
// or a level; none otherwise.
std::optional<Accessory> accessoryFrom(const BluetoothDevice& device) {
  if (!device.isConnected) return std::nullopt;
  Accessory accessory;
  accessory.name = text::trimmed(device.name);
  if (device.minorType) accessory.kind = kindFromMinorType(*device.minorType);
  if (accessory.kind == Accessory::Kind::other) accessory.kind = guessKind(device.name);
  accessory.level = clampedLevel(device.level);
  accessory.left = clampedLevel(device.left);
  accessory.right = clampedLevel(device.right);
  accessory.chargingCase = clampedLevel(device.chargingCase);
  const bool identified = device.minorType || device.vendorId || hasAnyLevel(accessory);
  if (accessory.name.empty() || !identified) return std::nullopt;
  return accessory;
}

}  // namespace

void MacAccessories::read(std::function<void(Result)> onResult) {
  // The records are in memory: take them now, hand them back on the loop.
  Result result;
  if (auto set = source_.current()) result = accessoriesFrom(*set);
  loop_.post([onResult = std::move(onResult), result = std::move(result)]() mutable { onResult(std::move(result)); });
}

std::vector<Accessory> accessoriesFrom(const AccessorySourceSet& set) {
  std::vector<Accessory> accessories;
  accessories.reserve(set.devices.size());
  for (const auto& device : set.devices) {
    if (auto accessory = accessoryFrom(device)) accessories.push_back(std::move(*accessory));
  }

  // Match key → level of the last listing entry with that name, built once.
  std::unordered_map<std::string, std::optional<std::int64_t>> listingLevels;
  for (const auto& entry : set.listing) {
    listingLevels.insert_or_assign(matchKey(text::trimmed(entry.name)), clampedLevel(entry.level));
  }
  if (!listingLevels.empty()) {
    for (auto& accessory : accessories) {
      if (hasAnyLevel(accessory)) continue;
      const auto it = listingLevels.find(matchKey(accessory.name));
      if (it != listingLevels.end()) accessory.level = it->second;
    }
  }

  std::stable_sort(accessories.begin(), accessories.end(), [](const Accessory& a, const Accessory& b) {
    return text::localizedStandardLess(a.name, b.name);
  });
  return accessories;
}

Accessory::Kind kindFromMinorType(std::string_view minorType) {
  struct Rule {
    std::array<std::string_view, 4> words;
    Accessory::Kind kind;
  };
  // Order matters: trackpads are pointing devices too, and come first.
  static constexpr std::array<Rule, 6> kRules = {{
      {{"headphone", "headset", "hands", "earbud"}, Accessory::Kind::headphones},
      {{"speaker", "audio"}, Accessory::Kind::speaker},
      {{"keyboard"}, Accessory::Kind::keyboard},
      {{"trackpad"}, Accessory::Kind::trackpad},
      {{"mouse", "pointing"}, Accessory::Kind::mouse},
      {{"gamepad", "joystick", "controller"}, Accessory::Kind::gameController},
  }};
  const std::string lower = text::lowercased(minorType);
  for (const auto& rule : kRules) {
    for (const auto word : rule.words) {
      if (!word.empty() && lower.find(word) != std::string::npos) return rule.kind;
    }
  }
  return Accessory::Kind::other;
}

}  // namespace voltaro
