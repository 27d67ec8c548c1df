/*
 * Maps the tray's display settings between stored text and typed values, replacing unusable stored
 * values with defaults.
 */
#include "tray/PercentageSetting.h"

#include <string>

namespace voltaro {

// This text is what gets stored, so changing it makes existing stored values unrecognised.
std::string_view rawText(PercentageSetting setting) {
  switch (setting) {
    case PercentageSetting::outside:
      return "outside";
    case PercentageSetting::inside:
      return "inside";
    case PercentageSetting::hidden:
      return "hidden";
  }
  return "outside";
}

std::optional<PercentageSetting> percentageSettingFromRawText(std::string_view text) {
  // Comparing with rawText keeps both directions in step; a new setting must be added to this list
  // to be readable.
  for (PercentageSetting setting : {PercentageSetting::outside, PercentageSetting::inside, PercentageSetting::hidden}) {
    if (text == rawText(setting)) return setting;
  }
  return std::nullopt;
}

MenuBarSettings menuBarSettings(const UserDefaults& defaults) {
  MenuBarSettings settings;
  if (const std::optional<std::string> stored = defaults.stringValue(kMenuBarPercentageKey)) {
    // Text such as "Inside" matches nothing and falls back to outside.
    settings.percentage = percentageSettingFromRawText(*stored).value_or(PercentageSetting::outside);
  }
  settings.showsChargingBolt = defaults.boolValue(kShowsChargingBoltKey, true);
  return settings;
}

bool opensOnHover(const UserDefaults& defaults) { return defaults.boolValue(kOpensOnHoverKey, true); }

}  // namespace voltaro
