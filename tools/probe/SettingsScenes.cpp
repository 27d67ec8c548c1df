/*
 * Supplies sample data and widgets for three named scenes. A caller can check a name against the
 * fixed list, build a filled source for a given time, then pass both to the widget factory. The
 * factory writes the pairing, and for one scene a longer accessory list, into that same source
 * before it builds the view, so the source is changed by the call. The two settings scenes become
 * a settings pane, and the remaining case becomes a pairing block in a plain holder.
 */
#include "tools/probe/SettingsScenes.h"

#include <QVBoxLayout>

#include "settings/PairingCodeModel.h"
#include "settings/PairingCodeView.h"
#include "settings/SettingsPaneView.h"
#include "tools/probe/PanelScenes.h"

namespace voltaro::probe {

const std::vector<std::string>& settingsSceneNames() {
  static const std::vector<std::string> names{"settings", "settings-accessories", "pairing-code"};
  return names;
}

bool isSettingsScene(const std::string& name) {
  for (const std::string& known : settingsSceneNames()) {
    if (known == name) return true;
  }
  return false;
}

SceneSettingsSource settingsScene(AbsoluteTime now) {
  SceneSettingsSource source;
  SettingsInputs& in = source.values;
  // The phone and watch readings are 120 seconds older than the computer's, so the scene shows two
  // different ages relative to the same `now`.
  in.readings[DeviceKind::iPhone] = {64, ChargeState::onBattery, now - 120};
  in.readings[DeviceKind::watch] = {81, ChargeState::onBattery, now - 120};
  in.readings[DeviceKind::mac] = {57, ChargeState::onBattery, now};
  in.macReading = in.readings[DeviceKind::mac];
  in.computerName = kSceneComputerName;
  Accessory keyboard;
  keyboard.name = "Desk Keyboard";
  keyboard.level = 70;
  Accessory mouse;
  mouse.name = "Travel Mouse";
  mouse.level = 35;
  in.snapshot.accessories = AccessoryList{{keyboard, mouse}, now};
  // The key is the name in lower case and the value keeps its display spelling. Neither accessory
  // above has this name, so the entry exists only as a hidden one.
  in.settings.hiddenAccessories["old headphones"] = "Old Headphones";
  in.lowPowerSupported = true;
  in.autoLowPowerLevel = 20;
  in.hasChargeLimit = false;
  in.loginStatus = ServiceStatus::enabled;
  in.isInstalledCopy = true;
  in.version = "0.1.0";
  in.canOpenNotificationSettings = true;
  in.canOpenBatterySettings = true;
  return source;
}

std::unique_ptr<QWidget> makeSettingsSceneWidget(const std::string& name, MainLoop& loop, SceneSettingsSource& source,
                                                 const Pairing& pairing) {
  source.values.pairing = pairing;
  if (name == "settings-accessories") {
    // Eight accessories (a mnemonic's "&", a name longer than the pane) and a phone from KDE Connect.
    std::vector<Accessory> accessories;
    for (const char* title : {"K&R Keyboard", "Desk Keyboard", "Travel Mouse", "Studio Headphones", "Game Controller",
                              "Running Earbuds", "Drawing Tablet Pen",
                              "Conference Room Speakerphone on the Second Floor by the Window"}) {
      Accessory accessory;
      accessory.name = title;
      accessory.level = 60;
      accessories.push_back(accessory);
    }
    // The new list keeps the old list's time, read before the assignment replaces it. The optional
    // must therefore already hold a list, as it does in a source from settingsScene.
    source.values.snapshot.accessories = AccessoryList{accessories, source.values.snapshot.accessories->updatedAt};
    // A phone from KDE Connect, listed with them so it can be hidden.
    source.values.snapshot.desktopDevices = {
        {"kdeconnect:a1", "Pixel 7", DesktopDevice::Kind::phone, 64, false, true, source.values.snapshot.accessories->updatedAt}};
  }
  // Names aren't validated here: anything other than these two falls through to the pairing block.
  if (name == "settings" || name == "settings-accessories") {
    auto pane = std::make_unique<SettingsPaneView>(loop, source, [] {});
    pane->setFixedWidth(360);
    return pane;
  }
  // The pairing block as the panel shows it before any phone is paired.
  auto holder = std::make_unique<QWidget>();
  holder->setFixedWidth(360);
  auto* layout = new QVBoxLayout(holder.get());
  layout->setContentsMargins(16, 16, 16, 16);
  auto* model = new PairingCodeModel(loop, nullptr);
  auto* view = new PairingCodeView(*model, [] {});
  // The view holds a reference to the model, which has no parent to delete it. QObject emits
  // destroyed from its base destructor, after the view's own destructor has run, so the model
  // outlives the view's last use of it.
  QObject::connect(view, &QObject::destroyed, [model] { delete model; });
  view->show(model->content(pairing, false, true));
  // Adding the view to the holder's layout makes the holder its parent, so deleting the returned
  // widget deletes the view and, through the connection above, the model.
  layout->addWidget(view);
  return holder;
}

}  // namespace voltaro::probe
