#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "base/Time.h"
#include "coordinator/BatteryRows.h"
#include "model/AppSettings.h"
#include "model/MacSnapshot.h"

// What `voltaro-probe status` prints for the panel's rows: plain lines, one
// JSON document, or Waybar's custom-module object. Pure.

namespace voltaro::probe {

// The shared documents as read from the group folder.
struct StoreContents {
  MacSnapshot snapshot;
  AppSettings settings;

  bool operator==(const StoreContents&) const = default;
};

struct StoreRead {
  std::optional<StoreContents> contents;  // none when a document is damaged
  std::string error;                      // why, for the user, when none
};

// A missing folder or file reads as the defaults (nothing reported yet); a
// file that cannot be read or decoded is an error naming it.
StoreRead readStore(const std::filesystem::path& groupFolder);

// Every text names the devices as the panel does: this computer by
// `computerName` (deviceName's rule), the others by their kind's display name.

// One line per row: "Phone 42% · On battery · Updated 3 min ago", stale
// readings ending in " (stale)"; the desktop's devices as "Pixel 42% ·
// Charging"; accessories as "Earbuds 75% · Left 80% · Right 75%".
std::vector<std::string> statusLines(const BatteryRows& rows, AbsoluteTime now, std::string_view computerName);

// {"now", "devices": […], "desktopDevices": […], "accessories": […]} with
// Unix times and state names; "device" is the kind's raw text, "name" the
// text shown; a desktop device's "id" is its stable id.
OrderedJson statusDocument(const BatteryRows& rows, AbsoluteTime now, std::string_view computerName);

// {"text", "tooltip", "class", "percentage"?} for a Waybar custom module with
// "return-type": "json". The text is this computer's level, followed by the
// lowest other fresh battery when that one is low (at or below the
// notifications' low level, off power); without this computer's level, the
// lowest other battery stands in. Texts are escaped for Pango markup.
OrderedJson waybarObject(const BatteryRows& rows, AbsoluteTime now, std::string_view computerName);

}  // namespace voltaro::probe
