#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Time.h"
#include "model/Accessory.h"
#include "model/AppSettings.h"
#include "model/BatteryReading.h"
#include "model/MacSnapshot.h"

// The batteries the panel lists, in its order, with its words for them, as
// plain values: what the panel draws and what `voltaro-probe status` prints.
// Pure; no drawing, no clock.

namespace voltaro {

// An accessory row looks stale once its list is older than this.
inline constexpr double kAccessoryFreshnessSeconds = 900;

struct DeviceRow {
  DeviceKind kind = DeviceKind::iPhone;
  std::optional<BatteryReading> reading;
  bool isFresh = true;

  bool operator==(const DeviceRow&) const = default;
};

struct AccessoryRow {
  ConnectedAccessory connected;
  std::optional<std::int64_t> level;  // shownLevel clamped to 0–100
  bool isFresh = true;

  bool operator==(const AccessoryRow&) const = default;
};

// A desktop device (KDE Connect, UPower); stale while out of reach.
struct DesktopRow {
  DesktopDevice device;
  std::optional<BatteryReading> reading;  // from its level and charging
  bool isFresh = true;

  bool operator==(const DesktopRow&) const = default;
};

struct BatteryRows {
  std::vector<DeviceRow> devices;
  std::vector<DesktopRow> desktopDevices;  // listing order; out of reach for a day: gone
  std::vector<AccessoryRow> accessories;

  bool operator==(const BatteryRows&) const = default;
};

// The family's readings with the Mac's own under `mac` (none there without one).
std::map<DeviceKind, BatteryReading> deviceReadings(const std::optional<BatteryReading>& macReading,
                                                    const MacSnapshot& snapshot);

// The shown devices in listing order; the desktop's devices that are in
// reach or were within a day, unless hidden (their id in the hidden
// accessories); then, when accessories are shown, every host's accessories
// (the Mac's own list from the snapshot) merged and sorted, without the
// hidden ones.
BatteryRows batteryRows(const std::optional<BatteryReading>& macReading, const MacSnapshot& snapshot,
                        const AppSettings& settings, AbsoluteTime now);

// "42%", or "–" without a level.
std::string levelText(const std::optional<std::int64_t>& level);

// A device row's second line: "Charging · Updated 3 min ago"; "No battery"
// for the Mac and "No reading yet" for the others without a reading.
std::string deviceStatusText(DeviceKind kind, const std::optional<BatteryReading>& reading, AbsoluteTime now);

// A desktop row's second line: its state ("Charging"), with " · Updated 2 hr
// ago" while out of reach; peripherals on battery and in reach say nothing.
std::optional<std::string> desktopStatusText(const DesktopRow& row, AbsoluteTime now);

// The end of the earliest freshness window among the fresh rows (that row is
// stale just after it), or of the day an out-of-reach desktop row is kept;
// none when no row will change by itself.
std::optional<AbsoluteTime> nextStaleTime(const BatteryRows& rows, AbsoluteTime now);

}  // namespace voltaro
