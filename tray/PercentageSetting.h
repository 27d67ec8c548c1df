#pragma once

#include <optional>
#include <string_view>

#include "base/UserDefaults.h"

namespace voltaro {

inline constexpr std::string_view kMenuBarPercentageKey = "menuBarPercentage";
inline constexpr std::string_view kShowsChargingBoltKey = "showsChargingBolt";
inline constexpr std::string_view kOpensOnHoverKey = "opensOnHover";

// Where the tray item shows the level: as a title beside the glyph, inside
// the glyph, or not at all. Stored as its raw text.
enum class PercentageSetting { outside, inside, hidden };

// "outside", "inside", "hidden".
std::string_view rawText(PercentageSetting setting);
// Exactly the three raw texts.
std::optional<PercentageSetting> percentageSettingFromRawText(std::string_view text);

// The display settings the tray item is drawn with.
struct MenuBarSettings {
  PercentageSetting percentage = PercentageSetting::outside;
  bool showsChargingBolt = true;

  bool operator==(const MenuBarSettings&) const = default;
};

// The stored values with their fallbacks: an absent, unknown or non-text
// "menuBarPercentage" reads `outside`; an absent or non-Boolean
// "showsChargingBolt" or "opensOnHover" reads true.
MenuBarSettings menuBarSettings(const UserDefaults& defaults);
bool opensOnHover(const UserDefaults& defaults);

}  // namespace voltaro
