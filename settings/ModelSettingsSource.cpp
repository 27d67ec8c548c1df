/*
 * Gathers the application's state from several objects into one SettingsInputs and passes the
 * pane's writes back to them. The constructor subscribes to the model, the defaults, Low Power
 * Mode and the updater; each report that matters to the pane ends in changed(), which calls the
 * registered observers. They get no data with that call and have to ask inputs() for a fresh set.
 * The setters don't call changed() themselves, so a redraw after a write depends on its owner
 * reporting it.
 */
#include "settings/ModelSettingsSource.h"

#include <array>
#include <string_view>
#include <vector>

#include "panel/ModelPanelSource.h"
#include "tray/PercentageSetting.h"

namespace voltaro {
namespace {

// The defaults keys the pane shows; a write of any other key changes nothing here.
constexpr std::array<std::string_view, 6> kShownKeys = {kAutoLowPowerLevelKey, kTurnsOffLowPowerWhenChargingKey,
                                                        kMenuBarPercentageKey, kShowsChargingBoltKey,
                                                        kShowsTimeLeftKey,     kOpensOnHoverKey};

bool isShownKey(std::string_view key) {
  for (std::string_view shown : kShownKeys) {
    if (shown == key) return true;
  }
  return false;
}

}  // namespace

ModelSettingsSource::ModelSettingsSource(ModelSettingsSourceDependencies deps) : deps_(std::move(deps)) {
  // These callbacks hold a bare `this`, so none may outlive the object: the returned ids are kept
  // for the destructor to take them back.
  modelObserver_ = deps_.model.addObserver([this](ModelField field) {
    // The link's status is not on the pane.
    if (field != ModelField::bluetoothStatus) changed();
  });
  defaultsObserver_ = deps_.defaults.addObserver([this](const std::string& key) {
    if (isShownKey(key)) changed();
  });
  lowPowerObserver_ = deps_.lowPower.addObserver([this] { changed(); });
  // The updater has a single slot, not a list of observers: this assignment replaces whatever
  // callback was there.
  deps_.updater.onChange = [this] { changed(); };
}

ModelSettingsSource::~ModelSettingsSource() {
  deps_.model.removeObserver(modelObserver_);
  deps_.defaults.removeObserver(defaultsObserver_);
  deps_.lowPower.removeObserver(lowPowerObserver_);
  deps_.updater.onChange = nullptr;
}

// Built anew on every call and never cached, so a caller sees the owners' values of that moment.
SettingsInputs ModelSettingsSource::inputs() const {
  SettingsInputs in;
  const MacModel& model = deps_.model;
  in.readings = model.readings();
  in.macReading = model.reading();
  in.computerName = model.computerName();
  in.settings = model.settings();
  in.snapshot = model.snapshot();
  in.pairing = model.pairing();
  in.hasPairedPhone = model.hasPairedPhone();
  in.isPairingSaved = model.isPairingSaved();

  const UserDefaults& defaults = deps_.defaults;
  in.lowPowerSupported = deps_.lowPower.isSupported();
  in.helperNeedsApproval = deps_.lowPower.needsApproval();
  in.autoLowPowerLevel = defaults.integerValue(kAutoLowPowerLevelKey, kDefaultAutoLowPowerLevel);
  in.turnsOffWhenCharging = defaults.boolValue(kTurnsOffLowPowerWhenChargingKey, true);
  const MenuBarSettings menuBar = menuBarSettings(defaults);
  in.percentage = std::string(rawText(menuBar.percentage));
  in.showsChargingBolt = menuBar.showsChargingBolt;
  in.showsTimeLeft = defaults.boolValue(kShowsTimeLeftKey, true);
  in.opensOnHover = opensOnHover(defaults);
  // With no function given, the left side is already true and the right is not evaluated; calling
  // an empty std::function would throw.
  in.trayHoverSupported = !deps_.trayReportsHover || deps_.trayReportsHover();

  if (deps_.chargeLimit) {
    in.availableLimits = deps_.chargeLimit->availableLimits();
    // A charge limit object alone is not enough: with an empty list of limits the pane is told
    // there is none.
    in.hasChargeLimit = !in.availableLimits.empty();
  }

  // Read at every drawing: the login item's status is not observed.
  in.loginStatus = deps_.loginItem.status();
  in.isInstalledCopy = deps_.loginItem.isInstalled();

  const Updater& updater = deps_.updater;
  in.updatesAvailable = updater.isAvailable();
  in.canCheckForUpdates = updater.checkButtonEnabled();
  in.checksAutomatically = updater.checksAutomatically();
  in.installsAutomatically = updater.installsAutomatically();
  in.version = deps_.version;

  in.canOpenNotificationSettings = deps_.settingsPages.canOpen(SettingsPage::notifications);
  in.canOpenBatterySettings = deps_.settingsPages.canOpen(SettingsPage::battery);
  return in;
}

SettingsSource::ObserverId ModelSettingsSource::addObserver(std::function<void()> observer) {
  // Ids start at 1 and only go up, so a removed observer's id is not given to a later one.
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

// An id that is not registered, or was removed before, erases nothing.
void ModelSettingsSource::removeObserver(ObserverId id) { observers_.erase(id); }

void ModelSettingsSource::setShowsAccessories(bool value) {
  deps_.model.setFlag(MacModel::Flag::showsAccessories, value);
}

void ModelSettingsSource::setNotifiesWhenLow(bool value) {
  deps_.model.setFlag(MacModel::Flag::notifiesWhenLow, value);
}

void ModelSettingsSource::setNotifiesWhenFull(bool value) {
  deps_.model.setFlag(MacModel::Flag::notifiesWhenFull, value);
}

void ModelSettingsSource::setAutoLowPowerLevel(std::int64_t level) { deps_.defaults.set(kAutoLowPowerLevelKey, level); }

void ModelSettingsSource::setTurnsOffWhenCharging(bool value) {
  deps_.defaults.set(kTurnsOffLowPowerWhenChargingKey, value);
}

void ModelSettingsSource::openHelperApproval() {
  if (deps_.openHelperApproval) deps_.openHelperApproval();
}

void ModelSettingsSource::setPercentage(const std::string& rawText) {
  // Only the three placements are stored; anything else would read as "outside" anyway.
  if (percentageSettingFromRawText(rawText)) deps_.defaults.set(kMenuBarPercentageKey, rawText);
}

void ModelSettingsSource::setShowsChargingBolt(bool value) { deps_.defaults.set(kShowsChargingBoltKey, value); }

void ModelSettingsSource::setShowsTimeLeft(bool value) { deps_.defaults.set(kShowsTimeLeftKey, value); }

void ModelSettingsSource::setOpensOnHover(bool value) { deps_.defaults.set(kOpensOnHoverKey, value); }

void ModelSettingsSource::changed() const {
  // An observer may remove itself or another: one removed on the way is not called.
  std::vector<ObserverId> ids;
  // The ids are copied first because an observer may change the map while it runs. With 1, 2 and 3
  // registered, if 1 removes 2 and adds 4, then 2 is skipped, 3 is called and 4 waits for the next
  // change.
  for (const auto& entry : observers_) ids.push_back(entry.first);
  for (ObserverId id : ids) {
    const auto found = observers_.find(id);
    if (found == observers_.end()) continue;
    // Called through a copy: an observer that removes itself destroys the function in the map,
    // which would otherwise still be running.
    const std::function<void()> observer = found->second;
    observer();
  }
}

}  // namespace voltaro
