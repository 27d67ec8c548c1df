/*
 * Turns the shared snapshot, this computer's own battery reading and the settings into one widget
 * entry, and builds a fixed sample entry of the same shape. Readings and accessories run as two
 * streams: the family data is taken apart, its share for this computer is replaced by local data,
 * then accessories are merged, filtered and numbered while the shown devices are picked from the
 * readings. Both functions rely on mergeConnected and shownDevices, and neither keeps state
 * between calls.
 */
#include "widget/BatteryEntry.h"

#include <algorithm>

namespace voltaro {

BatteryEntry makeEntry(const MacSnapshot& snapshot, const std::optional<BatteryReading>& mac,
                       const AppSettings& settings, AbsoluteTime now) {
  Family f = family(snapshot);
  std::map<DeviceKind, BatteryReading> readings = std::move(f.readings);
  // The local reading replaces whatever the family data holds for this computer; without one the
  // entry is erased, so no old level for it can appear.
  if (mac) {
    readings[DeviceKind::mac] = *mac;
  } else {
    readings.erase(DeviceKind::mac);
  }
  std::map<DeviceKind, AccessoryList> lists = std::move(f.accessories);
  if (snapshot.accessories) {
    lists[DeviceKind::mac] = *snapshot.accessories;
  } else {
    lists.erase(DeviceKind::mac);
  }

  BatteryEntry entry;
  entry.date = now;
  // The desktop's devices first, as accessories of this computer that draw their own symbols.
  for (const DesktopDevice& device : snapshot.desktopDevices) {
    // Desktop devices are hidden by id and are listed even when showsAccessories is off; the
    // merged ones below are hidden by the match key of their name.
    if (!isListed(device, now) || settings.hiddenAccessories.contains(device.id)) continue;
    ConnectedAccessory item;
    item.accessory.name = device.name;
    item.accessory.level = device.level;
    item.hosts = {DeviceKind::mac};
    // In reach, its reading holds now: its service tells changes only.
    item.updatedAt = device.isReachable ? std::max(now, device.updatedAt) : device.updatedAt;
    item.symbol = std::string(symbolName(device));
    entry.accessories.push_back(std::move(item));
  }
  if (settings.showsAccessories) {
    for (ConnectedAccessory& connected : mergeConnected(lists)) {
      if (!settings.hiddenAccessories.contains(matchKey(connected.accessory.name))) {
        entry.accessories.push_back(std::move(connected));
      }
    }
  }
  // Ids are positions in the list shown.
  for (std::size_t i = 0; i < entry.accessories.size(); ++i) entry.accessories[i].id = static_cast<std::int64_t>(i);
  // Must run before the next line moves readings away.
  entry.devices = shownDevices(readings, settings.hiddenDevices);
  entry.readings = std::move(readings);
  return entry;
}

BatteryEntry sampleEntryAt(AbsoluteTime t) {
  const auto accessory = [](const char* name, Accessory::Kind kind) {
    Accessory a;
    a.name = name;
    a.kind = kind;
    return a;
  };
  Accessory controller = accessory("Game Controller", Accessory::Kind::gameController);
  controller.level = 55;
  Accessory pods = accessory("Earbuds", Accessory::Kind::headphones);
  pods.left = 80;
  pods.right = 85;
  pods.chargingCase = 40;
  Accessory keyboard = accessory("Keyboard", Accessory::Kind::keyboard);
  keyboard.level = 90;
  Accessory mouse = accessory("Mouse", Accessory::Kind::mouse);
  mouse.level = 15;
  const Accessory speaker = accessory("Speaker", Accessory::Kind::speaker);

  const std::map<DeviceKind, AccessoryList> lists = {
      {DeviceKind::iPhone, AccessoryList{{controller}, t}},
      {DeviceKind::mac, AccessoryList{{pods, keyboard, mouse, speaker}, t - 120}},
  };
  BatteryEntry entry;
  entry.date = t;
  entry.readings = {{DeviceKind::iPhone, BatteryReading{80, ChargeState::onBattery, t}},
                    {DeviceKind::watch, BatteryReading{64, ChargeState::charging, t - 240}},
                    {DeviceKind::mac, BatteryReading{18, ChargeState::onBattery, t - 120}}};
  entry.accessories = mergeConnected(lists);
  entry.devices = shownDevices(entry.readings, {});
  return entry;
}

}  // namespace voltaro
