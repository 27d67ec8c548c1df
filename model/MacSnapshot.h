#pragma once

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/JsonFwd.h"
#include "model/Accessory.h"
#include "model/DesktopDevice.h"
#include "model/DeviceReport.h"

namespace voltaro {

// What the widget needs besides the Mac's own battery, shared through
// "Snapshot.json".
struct MacSnapshot {
  std::map<DeviceKind, DeviceReport> reports;  // last report of each phone or tablet
  std::optional<AccessoryList> accessories;    // the Mac's own, from the last good read
  std::vector<DesktopDevice> desktopDevices;   // the desktop's phones and peripherals, listing order

  bool operator==(const MacSnapshot&) const = default;
};

// {"reports": [raw text, report, raw text, report, …], "accessories"?,
// "desktopDevices"? (left out when empty)}. An odd-length or missing
// "reports", an unknown device text or a malformed report, list or desktop
// device fails the whole document.
OrderedJson toJson(const MacSnapshot& snapshot);
std::optional<MacSnapshot> snapshotFromJson(const Json& json);

// The family of the stored reports; the Mac's own data is not part of it.
Family family(const MacSnapshot& snapshot);

// Every kind in listing order, the iPad only when it has a reading.
std::vector<DeviceKind> availableDevices(const std::map<DeviceKind, BatteryReading>& readings);
// The available devices minus the hidden ones; all of them when that is none.
std::vector<DeviceKind> shownDevices(const std::map<DeviceKind, BatteryReading>& readings,
                                     const std::set<DeviceKind>& hiddenDevices);

}  // namespace voltaro
