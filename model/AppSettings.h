#pragma once

#include <optional>
#include <set>

#include "base/JsonFwd.h"
#include "model/Accessory.h"
#include "model/DeviceKind.h"

namespace voltaro {

// The user's choices shared with the widget through "Settings.json".
struct AppSettings {
  std::set<DeviceKind> hiddenDevices;
  bool showsAccessories = true;
  HiddenAccessories hiddenAccessories;  // match key → name when hidden
  bool notifiesWhenLow = true;
  bool notifiesWhenFull = true;

  bool operator==(const AppSettings&) const = default;
};

// Every key written. Reading: each key is optional (missing or null → the
// default); a wrong type or an unknown device text fails the whole document.
OrderedJson toJson(const AppSettings& settings);
std::optional<AppSettings> settingsFromJson(const Json& json);

}  // namespace voltaro
