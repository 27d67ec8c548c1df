/*
 * Builds the panel's rows from the Mac's own reading, the snapshot and the settings, then words
 * them. batteryRows judges every row against the `now` it is handed and stores the result in the
 * row, so rows age only when they are built again. The text functions work from those values, and
 * nextStaleTime reads the same rows to find when a rebuild could next change them.
 */
#include "coordinator/BatteryRows.h"

#include <algorithm>

namespace voltaro {
namespace {

constexpr std::string_view kNoLevel = "\u2013";
constexpr std::string_view kUpdatedSeparator = " \u00b7 Updated ";

// An age of exactly 900 s is still fresh, and so is a date ahead of `now`, whose age is negative.
bool isAccessoryFresh(AbsoluteTime updatedAt, AbsoluteTime now) {
  return !(now - updatedAt > kAccessoryFreshnessSeconds);
}

// Every kind but the watch gets the phone's limit, the Mac included, so nextStaleTime skips the
// Mac before asking.
double freshnessLimit(DeviceKind kind) {
  return kind == DeviceKind::watch ? kWatchFreshnessSeconds : kPhoneFreshnessSeconds;
}

std::vector<ConnectedAccessory> shownAccessories(const MacSnapshot& snapshot, const AppSettings& settings) {
  if (!settings.showsAccessories) return {};
  std::map<DeviceKind, AccessoryList> byHost = family(snapshot).accessories;
  if (snapshot.accessories) {
    byHost[DeviceKind::mac] = *snapshot.accessories;
  } else {
    // Without a list of its own the Mac shows none, even if the family holds an entry for it.
    byHost.erase(DeviceKind::mac);
  }
  std::vector<ConnectedAccessory> merged = mergeConnected(byHost);
  if (settings.hiddenAccessories.empty()) return merged;
  // Hidden entries match by the key of the name, so hiding one hides it whichever host reported
  // it.
  std::erase_if(merged, [&](const ConnectedAccessory& connected) {
    return settings.hiddenAccessories.contains(matchKey(connected.accessory.name));
  });
  return merged;
}

}  // namespace

std::map<DeviceKind, BatteryReading> deviceReadings(const std::optional<BatteryReading>& macReading,
                                                    const MacSnapshot& snapshot) {
  std::map<DeviceKind, BatteryReading> all = family(snapshot).readings;
  if (macReading) {
    all[DeviceKind::mac] = *macReading;
  } else {
    all.erase(DeviceKind::mac);
  }
  return all;
}

BatteryRows batteryRows(const std::optional<BatteryReading>& macReading, const MacSnapshot& snapshot,
                        const AppSettings& settings, AbsoluteTime now) {
  BatteryRows rows;
  const auto readings = deviceReadings(macReading, snapshot);
  for (const DeviceKind kind : shownDevices(readings, settings.hiddenDevices)) {
    const auto it = readings.find(kind);
    // A shown device without a reading still gets a row, with an empty reading.
    const auto reading = it == readings.end() ? std::nullopt : std::optional(it->second);
    rows.devices.push_back(DeviceRow{kind, reading, isFresh(kind, reading, now)});
  }
  for (const DesktopDevice& device : snapshot.desktopDevices) {
    // Desktop devices share the hidden set with accessories but are looked up by id, not by name
    // key.
    if (!isListed(device, now) || settings.hiddenAccessories.contains(device.id)) continue;
    rows.desktopDevices.push_back(DesktopRow{device, desktopReading(device), device.isReachable});
  }
  for (ConnectedAccessory& connected : shownAccessories(snapshot, settings)) {
    auto level = shownLevel(connected.accessory);
    // A reported 104 becomes 100 and -3 becomes 0, while a missing level stays missing.
    if (level) level = std::clamp<std::int64_t>(*level, 0, 100);
    const bool fresh = isAccessoryFresh(connected.updatedAt, now);
    // `connected` is moved from here, so its level and date have to be read before this line.
    rows.accessories.push_back(AccessoryRow{std::move(connected), level, fresh});
  }
  return rows;
}

std::string levelText(const std::optional<std::int64_t>& level) {
  return level ? std::to_string(*level) + "%" : std::string(kNoLevel);
}

std::string deviceStatusText(DeviceKind kind, const std::optional<BatteryReading>& reading, AbsoluteTime now) {
  if (!reading) return kind == DeviceKind::mac ? "No battery" : "No reading yet";
  return std::string(text(reading->state)) + std::string(kUpdatedSeparator) + ageText(reading->updatedAt, now);
}

std::optional<std::string> desktopStatusText(const DesktopRow& row, AbsoluteTime now) {
  const bool handheld =
      row.device.kind == DesktopDevice::Kind::phone || row.device.kind == DesktopDevice::Kind::tablet;
  std::string status;
  // A peripheral on battery leaves the status empty, so out of reach it reads only "Updated" and
  // the age.
  if (row.reading && (handheld || row.reading->state != ChargeState::onBattery)) status = text(row.reading->state);
  if (!row.isFresh) {
    status = status.empty() ? "Updated " + ageText(row.device.updatedAt, now)
                            : status + std::string(kUpdatedSeparator) + ageText(row.device.updatedAt, now);
  }
  if (status.empty()) return std::nullopt;
  return status;
}

// An accessory dated 1000 gives 1900: at 1900 it is still fresh, so a rebuild must come later than
// the returned time to show a change.
std::optional<AbsoluteTime> nextStaleTime(const BatteryRows& rows, AbsoluteTime now) {
  std::optional<AbsoluteTime> earliest;
  const auto consider = [&](AbsoluteTime limitEnd) {
    // Stale only once the age exceeds the limit: strictly after its end.
    if (limitEnd >= now && (!earliest || limitEnd < *earliest)) earliest = limitEnd;
  };
  for (const DeviceRow& row : rows.devices) {
    if (row.kind == DeviceKind::mac || !row.reading || !row.isFresh) continue;
    consider(row.reading->updatedAt + freshnessLimit(row.kind));
  }
  for (const AccessoryRow& row : rows.accessories) {
    if (row.isFresh) consider(row.connected.updatedAt + kAccessoryFreshnessSeconds);
  }
  for (const DesktopRow& row : rows.desktopDevices) {
    // Only out-of-reach rows have an end here, since a desktop row's freshness follows reach, not
    // age.
    if (!row.isFresh) consider(row.device.updatedAt + kDesktopDeviceKeptSeconds);
  }
  return earliest;
}

}  // namespace voltaro
