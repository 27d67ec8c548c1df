#pragma once

#include <optional>
#include <string>

#include "model/BatteryReading.h"

namespace voltaro {

// Which picture the tray item shows.
enum class MenuBarGlyph {
  plugSymbol,         // no reading: the "powerplug" symbol
  batteryIcon,        // the battery glyph at font size 15
  batteryWithNumber,  // the glyph with the level inside
};

enum class MenuBarTint { none, yellow, green, red };

// Everything the tray item needs to draw itself, decided without Qt. A
// renderer turns it into pixels; the tray adapters only pass it on.
struct MenuBarImage {
  MenuBarGlyph glyph = MenuBarGlyph::plugSymbol;
  // The reading the glyph is drawn from (already the clamped on-battery copy
  // where the bolt must not show); none for the plug symbol.
  std::optional<BatteryReading> reading;
  MenuBarTint tint = MenuBarTint::none;
  bool showsBolt = false;
  // Drawn in the tray's own foreground colour; exactly when there is no tint.
  bool isTemplate = true;
  std::string accessibilityDescription;
  // "85%" beside the icon, or empty.
  std::string title;

  bool operator==(const MenuBarImage&) const = default;
};

// Whether both show the same: every field but the reading's time, which no
// picture or word of the item shows. A tray redraws only when this is false.
inline bool looksSame(const MenuBarImage& a, const MenuBarImage& b) {
  MenuBarImage timed = b;
  if (timed.reading && a.reading) timed.reading->updatedAt = a.reading->updatedAt;
  return a == timed;
}

}  // namespace voltaro
