#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Time.h"
#include "model/Accessory.h"
#include "model/AppSettings.h"
#include "model/BatteryReading.h"
#include "model/DeviceKind.h"
#include "model/MacSnapshot.h"

namespace voltaro {

// One timeline entry: what the widget shows from `date` until the next entry.
struct BatteryEntry {
  AbsoluteTime date = 0;  // also the "now" its ages are written against
  std::map<DeviceKind, BatteryReading> readings;  // every known reading, the Mac's included
  std::vector<ConnectedAccessory> accessories;    // to show, in display order
  std::vector<DeviceKind> devices;                // to show, in display order
  std::string computerName;  // this computer's own name; empty: "Computer"

  bool operator==(const BatteryEntry&) const = default;
};

// The entry for `now` from the shared documents and this computer's battery
// (none without one). Readings are not filtered by the settings; accessories
// are, by `showsAccessories` and the hidden match keys. The desktop's devices
// come first among the accessories, unless hidden or out of reach for a day.
BatteryEntry makeEntry(const MacSnapshot& snapshot, const std::optional<BatteryReading>& mac,
                       const AppSettings& settings, AbsoluteTime now);

// The sample shown before any data: a phone, a watch and this computer with a
// few accessories, dated relative to `t`.
BatteryEntry sampleEntryAt(AbsoluteTime t);

}  // namespace voltaro
