#include "tools/probe/PanelScenes.h"

namespace voltaro::probe {
namespace {

// The age is in seconds before `now`: 180 makes a reading three minutes old.
BatteryReading reading(std::int64_t level, ChargeState state, AbsoluteTime now, double age) {
  return {level, state, now - age};
}

// Sets one overall level; pass nullopt for an accessory whose parts report separately.
Accessory accessory(std::string name, Accessory::Kind kind, std::optional<std::int64_t> level) {
  Accessory a;
  a.name = std::move(name);
  a.kind = kind;
  a.level = level;
  return a;
}

// A phone and a watch reporting, two accessories, a laptop on battery.
ScenePanelSource typical(AbsoluteTime now) {
  ScenePanelSource scene;
  // A reference into the scene, so the assignments below fill the object that is returned.
  PanelInputs& in = scene.values;
  in.hasPairedPhone = true;
  in.bluetoothStatus = HubStatus::connected({DeviceKind::iPhone});
  in.macReading = reading(64, ChargeState::onBattery, now, 0);
  in.computerName = kSceneComputerName;
  // The phone's own reading is 3 minutes old and the watch's 10. This assigns the whole report, so
  // the phone's accessory list has to be attached afterwards.
  in.snapshot.reports[DeviceKind::iPhone] = {DeviceKind::iPhone, reading(82, ChargeState::charging, now, 180),
                                             reading(47, ChargeState::onBattery, now, 600), std::nullopt};
  AccessoryList phoneList;
  phoneList.updatedAt = now - 120;
  // No overall level here: the left, right and case levels set below carry the charge.
  Accessory buds = accessory("Studio Buds", Accessory::Kind::headphones, std::nullopt);
  buds.left = 80;
  buds.right = 75;
  buds.chargingCase = 40;
  phoneList.accessories = {buds};
  in.snapshot.reports[DeviceKind::iPhone].accessories = phoneList;
  AccessoryList macList;
  macList.updatedAt = now - 30;
  macList.accessories = {accessory("Desk Keyboard", Accessory::Kind::keyboard, 18)};
  // The computer's own list, kept apart from the one inside the phone's report; scenes can replace
  // or clear either without touching the other.
  in.snapshot.accessories = macList;
  in.lowPower.isSupported = true;
  // In seconds: 10800 + 720 + 40 = 11560, or 3 h 12 min 40 s.
  scene.estimate = MacTimeEstimate::untilEmpty(3 * 3600 + 12 * 60 + 40);
  return scene;
}

DesktopDevice desktopDevice(std::string id, std::string name, DesktopDevice::Kind kind, std::int64_t level,
                            bool charging, bool reachable, AbsoluteTime updatedAt) {
  return {std::move(id), std::move(name), kind, level, charging, reachable, updatedAt};
}

}  // namespace

std::vector<HistoryPoint> sceneHistory(AbsoluteTime now) {
  std::vector<HistoryPoint> points;
  const auto at = [&](double hoursAgo, std::int64_t level, bool onPower) {
    points.push_back({now - hoursAgo * 3600, level, onPower});
  };
  // A day's drain from 96 % with a reading every 15 minutes, charged in the
  // evening, then nothing for 3 hours (the phone was off), then drained again.
  double hours = 24;
  std::int64_t level = 96;
  for (; hours > 11; hours -= 0.25, level -= hours > 16 ? 1 : 2) at(hours, std::max<std::int64_t>(level, 20), false);
  for (level = 22; hours > 9.5; hours -= 0.25, level += 12) at(hours, std::min<std::int64_t>(level, 100), true);
  at(9.25, 100, true);
  at(9, 100, true);
  for (hours = 6, level = 98; hours >= 0; hours -= 0.25, level -= (static_cast<int>(hours * 4) % 3 == 0) ? 2 : 1) {
    at(hours, level, false);
  }
  return points;
}

const std::vector<std::string>& panelSceneNames() {
  static const std::vector<std::string> names = {"typical",          "no-reading",    "nine-accessories",
                                                 "time-left-expanded", "desktop",     "bluetooth-off",
                                                 "low-power-approval", "unpaired", "unsaved", "copied", "history",
                                                 "desktop-devices", "kde-connect-no-battery"};
  return names;
}

std::optional<ScenePanelSource> panelScene(const std::string& name, AbsoluteTime now) {
  if (name == "typical") return typical(now);
  if (name == "no-reading") {
    // Nothing reported yet, no phone paired, the Mac still working out its time.
    ScenePanelSource scene;
    scene.values.macReading = reading(100, ChargeState::full, now, 0);
    scene.values.bluetoothStatus = HubStatus::of(HubStatus::Case::waiting);
    scene.values.lowPower.isSupported = true;
    scene.estimate = MacTimeEstimate::calculating(false);
    return scene;
  }
  if (name == "nine-accessories") {
    ScenePanelSource scene = typical(now);
    AccessoryList list;
    list.updatedAt = now - 60;
    const Accessory::Kind kinds[] = {Accessory::Kind::mouse,          Accessory::Kind::keyboard,
                                     Accessory::Kind::trackpad,       Accessory::Kind::headphones,
                                     Accessory::Kind::speaker,        Accessory::Kind::gameController,
                                     Accessory::Kind::pencil,         Accessory::Kind::other,
                                     Accessory::Kind::headphones};
    for (int i = 0; i < 9; ++i) {
      list.accessories.push_back(accessory("Accessory " + std::to_string(i + 1), kinds[i], 95 - 10 * i));
    }
    scene.values.snapshot.accessories = list;
    return scene;
  }
  if (name == "time-left-expanded") {
    ScenePanelSource scene = typical(now);
    scene.values.showsOtherTimesLeft = true;
    // The watch's last reading is old: its row shows its age, greyed.
    scene.values.snapshot.reports[DeviceKind::iPhone].watch = reading(47, ChargeState::onBattery, now, 2 * 3600);
    scene.estimate = MacTimeEstimate::untilFull(47 * 60);
    scene.values.macReading = reading(71, ChargeState::charging, now, 0);
    return scene;
  }
  if (name == "desktop") {
    // No internal battery; a phone reports.
    ScenePanelSource scene = typical(now);
    scene.values.macReading.reset();
    scene.values.snapshot.accessories.reset();
    scene.values.lowPower.isSupported = false;
    scene.estimate.reset();
    return scene;
  }
  if (name == "bluetooth-off") {
    ScenePanelSource scene = typical(now);
    scene.values.bluetoothStatus = HubStatus::of(HubStatus::Case::bluetoothOff);
    // The phone's reading is 16 minutes old by now.
    scene.values.snapshot.reports[DeviceKind::iPhone].reading = reading(82, ChargeState::onBattery, now, 16 * 60);
    return scene;
  }
  if (name == "low-power-approval") {
    ScenePanelSource scene = typical(now);
    scene.values.lowPower = {true, false, true, false};
    scene.values.bluetoothStatus = HubStatus::of(HubStatus::Case::notAllowed);
    scene.values.canOpenBluetoothSettings = true;
    return scene;
  }
  if (name == "history") {
    // The phone's chart unfolded under its row: a day of drain, a charge and a gap.
    ScenePanelSource scene = typical(now);
    std::vector<HistoryPoint> points = sceneHistory(now);
    const HistoryPoint& last = points.back();
    scene.values.snapshot.reports[DeviceKind::iPhone].reading =
        reading(last.level, ChargeState::onBattery, now, now - last.date);
    scene.values.history[DeviceKind::iPhone] = std::move(points);
    scene.values.historyKeys = {HistoryKey::of(DeviceKind::iPhone)};
    return scene;
  }
  if (name == "unpaired" || name == "unsaved" || name == "copied") {
    // No phone paired yet: the pairing block under the time left. "unsaved":
    // the keychain refused the code; "copied": just after "Copy Code".
    ScenePanelSource scene = typical(now);
    scene.values.hasPairedPhone = false;
    scene.values.snapshot.reports.clear();
    scene.values.bluetoothStatus = HubStatus::of(HubStatus::Case::waiting);
    scene.values.pairing = {std::vector<std::uint8_t>(32, 7), "Desk", DeviceKind::mac};
    scene.values.isPairingSaved = name != "unsaved";
    return scene;
  }
  if (name == "desktop-devices") {
    // Two phones and a tablet from KDE Connect (the tablet out of reach for
    // 2 hours) and a mouse on a receiver from UPower, times left unfolded.
    ScenePanelSource scene = typical(now);
    scene.values.showsOtherTimesLeft = true;
    using Kind = DesktopDevice::Kind;
    scene.values.snapshot.desktopDevices = {
        desktopDevice("kdeconnect:a1", "Pixel 7", Kind::phone, 64, false, true, now - 300),
        desktopDevice("kdeconnect:b2", "Work Phone", Kind::phone, 18, false, true, now - 60),
        desktopDevice("kdeconnect:c3", "Galaxy Tab", Kind::tablet, 52, true, false, now - 2 * 3600),
        desktopDevice("upower:hidpp-4082", "MX Anywhere 3", Kind::mouse, 35, false, true, now - 600),
    };
    return scene;
  }
  if (name == "kde-connect-no-battery") {
    // No phone paired by code, KDE Connect runs and no device of it sends a battery.
    ScenePanelSource scene = *panelScene("unpaired", now);
    scene.values.desktopLacksBatteryReports = true;
    return scene;
  }
  return std::nullopt;
}

}  // namespace voltaro::probe
