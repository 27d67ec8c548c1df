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

struct BatteryRows {
  std::vector<DeviceRow> devices;
  std::vector<AccessoryRow> accessories;

  bool operator==(const BatteryRows&) const = default;
};

// The family's readings with the Mac's own under `mac` (none there without one).
std::map<DeviceKind, BatteryReading> deviceReadings(const std::optional<BatteryReading>& macReading,
                                                    const MacSnapshot& snapshot);

// The shown devices in listing order, then, when accessories are shown, every
// host's accessories (the Mac's own list from the snapshot) merged and sorted,
// without the hidden ones.
BatteryRows batteryRows(const std::optional<BatteryReading>& macReading, const MacSnapshot& snapshot,
                        const AppSettings& settings, AbsoluteTime now);

// "42%", or "–" without a level.
std::string levelText(const std::optional<std::int64_t>& level);

// A device row's second line: "Charging · Updated 3 min ago"; "No battery"
// for the Mac and "No reading yet" for the others without a reading.
std::string deviceStatusText(DeviceKind kind, const std::optional<BatteryReading>& reading, AbsoluteTime now);

// The end of the earliest freshness window among the fresh rows (that row is
// stale just after it); none when no row will turn stale by itself.
std::optional<AbsoluteTime> nextStaleTime(const BatteryRows& rows, AbsoluteTime now);

}  // namespace voltaro
