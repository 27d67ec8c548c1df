#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Accessory.h"

// The power manager's accessory listing ("pmset -g accps -xml"): one XML
// property list per power source, concatenated.

namespace voltaro {

// The capacity fields of one power source or of one of its combined parts.
struct PowerSourcePart {
  std::optional<std::string> partIdentifier;  // "Left", "Right", "Case", …
  std::optional<std::int64_t> currentCapacity;
  std::optional<std::int64_t> maxCapacity;

  // current ÷ max × 100, rounded half away from zero, clamped to 0–100;
  // none without both integers or with a max of 0 or less.
  std::optional<std::int64_t> percentage() const;
  bool operator==(const PowerSourcePart&) const = default;
};

struct PowerSource {
  std::optional<std::string> name;
  std::optional<std::string> groupIdentifier;
  PowerSourcePart capacity;                                 // the entry's own fields
  std::optional<std::vector<PowerSourcePart>> combinedParts;  // when "Combined Parts" is an array

  bool operator==(const PowerSource&) const = default;
};

// The present "Accessory Source" entries, in listing order. Invalid UTF-8 is
// replaced; pieces that are not a dictionary property list are dropped.
std::vector<PowerSource> parsePowerSourceListing(std::string_view bytes);

// Fills the levels of an accessory from every entry whose name matches it;
// later entries overwrite earlier ones.
void fillFromPowerSources(Accessory& accessory, const std::vector<PowerSource>& sources);

}  // namespace voltaro
