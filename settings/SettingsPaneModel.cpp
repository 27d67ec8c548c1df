/*
 * Works out which rows the settings pane shows from one set of inputs, and carries the
 * charge-limit picker's reads and writes. settingsPane only calculates: it keeps nothing between
 * calls and takes its accessory rows from choicesFor. ChargeLimitFlow does hold state, since its
 * system calls block: read and choose send the call to the background, and the result comes back
 * on the main loop to update the level and fire onChange.
 */
#include "settings/SettingsPaneModel.h"

#include <algorithm>

#include "model/DeviceNames.h"
#include "system/ChargeLimit.h"

namespace voltaro {

namespace {

constexpr std::size_t kAccessoryScrollThreshold = 7;
// 0 is the level that switches automation off: settingsPane labels it "Never", and
// callsForLevelChange asks for no helper when it is chosen.
constexpr std::int64_t kLowPowerLevels[] = {0, 10, 20, 30, 40, 50};

bool isDesktopKey(const std::string& key) { return key.find(':') != std::string::npos; }

// The Bluetooth accessories' choices while they are shown, and the desktop's
// devices' always (hidden under their ids, which hold a ':' as no match key
// of a name the link carries is likely to).
std::vector<AccessoryChoice> choicesFor(const SettingsInputs& inputs) {
  const HiddenAccessories& hidden = inputs.settings.hiddenAccessories;
  std::vector<AccessoryChoice> choices;
  if (inputs.settings.showsAccessories) {
    // A copy, so replacing the Mac's entry leaves the snapshot untouched. Without a list of the
    // Mac's own, the entry stays erased.
    std::map<DeviceKind, AccessoryList> lists = family(inputs.snapshot).accessories;
    // The Mac's own list replaces whatever the family holds under it.
    lists.erase(DeviceKind::mac);
    if (inputs.snapshot.accessories) lists[DeviceKind::mac] = *inputs.snapshot.accessories;
    choices = accessoryChoices(mergeConnected(lists), hidden);
  } else {
    for (const auto& [key, name] : hidden) {
      // Hidden Bluetooth names are skipped while their section is off; only keys with a ':' are
      // carried over.
      if (isDesktopKey(key)) choices.push_back({key, name, false});
    }
  }
  return withDesktopChoices(std::move(choices), inputs.snapshot.desktopDevices, hidden);
}

}  // namespace

std::string chargeLimitLabel(std::int64_t value) {
  if (value >= 100) return "Off";
  return std::to_string(value) + "%";
}

SettingsPane settingsPane(const SettingsInputs& inputs) {
  SettingsPane pane;
  const std::vector<DeviceKind> shown = shownDevices(inputs.readings, inputs.settings.hiddenDevices);
  for (DeviceKind kind : availableDevices(inputs.readings)) {
    // The last field locks the checkbox of the only device still shown, so the user can't hide
    // them all. With two devices and one hidden, the shown one is locked and the hidden one can
    // still be switched on.
    pane.devices.push_back({kind, deviceName(kind, inputs.computerName), !inputs.settings.hiddenDevices.contains(kind),
                            !(shown.size() == 1 && shown.front() == kind)});
  }

  pane.showsAccessories = inputs.settings.showsAccessories;
  pane.accessoryChoices = choicesFor(inputs);
  pane.accessoriesScroll = pane.accessoryChoices.size() >= kAccessoryScrollThreshold;
  pane.notifiesWhenLow = inputs.settings.notifiesWhenLow;
  pane.notifiesWhenFull = inputs.settings.notifiesWhenFull;

  const bool hasMacReading = inputs.macReading.has_value();
  // When this is false, the fields filled below keep their defaults: no levels and no captions.
  pane.showsLowPowerSection = inputs.lowPowerSupported && hasMacReading;
  if (pane.showsLowPowerSection) {
    for (std::int64_t level : kLowPowerLevels) {
      pane.lowPowerLevels.push_back({level, level == 0 ? "Never" : std::to_string(level) + "%"});
    }
    pane.autoLowPowerLevel = inputs.autoLowPowerLevel;
    pane.showsLowPowerCaption = inputs.autoLowPowerLevel >= 1;
    pane.showsHelperApproval = inputs.helperNeedsApproval;
  }

  pane.showsChargingSection = hasMacReading;
  pane.showsChargeLimitPicker = hasMacReading && inputs.hasChargeLimit && !inputs.availableLimits.empty();
  if (pane.showsChargeLimitPicker) {
    // Sorted as a copy because the inputs are const. "Off" is added apart from the sort to stay on
    // top: {90, 80} gives Off, 80%, 90%.
    std::vector<std::int64_t> limits = inputs.availableLimits;
    std::sort(limits.begin(), limits.end());
    pane.chargeLimits.push_back({100, chargeLimitLabel(100)});
    for (std::int64_t limit : limits) pane.chargeLimits.push_back({limit, chargeLimitLabel(limit)});
  }

  pane.loginOn = inputs.loginStatus == ServiceStatus::enabled;
  // A login item set up elsewhere can still be switched off.
  pane.loginEnabled = inputs.isInstalledCopy || pane.loginOn;
  pane.showsLoginApproval = inputs.loginStatus == ServiceStatus::requiresApproval;
  pane.showsInstallCaption = !inputs.isInstalledCopy;
  pane.showsHoverRow = inputs.trayHoverSupported;

  pane.versionRow = "Version " + inputs.version.value_or("");
  pane.checkForUpdatesEnabled = inputs.canCheckForUpdates;
  pane.updateSwitchesEnabled = inputs.updatesAvailable;
  // Without updates both switches show as off, whatever the stored choices say.
  pane.checksAutomatically = inputs.updatesAvailable && inputs.checksAutomatically;
  pane.installsAutomatically = inputs.updatesAvailable && inputs.installsAutomatically;
  pane.showsUpdatesCaption = !inputs.updatesAvailable;
  return pane;
}

LevelChangeCalls callsForLevelChange(std::int64_t from, std::int64_t to) {
  // From 0 to 30 gives both calls; from 30 to 0 only evaluate, as "Never" needs no helper.
  if (from == to) return {};
  return {to > 0, true};
}

void ChargeLimitFlow::changed() {
  if (onChange) onChange();
}

void ChargeLimitFlow::read() {
  // The background work captures the ChargeLimit and not `this`, so it touches nothing of the flow
  // if the pane closes meanwhile. The ChargeLimit itself must outlive the work.
  ChargeLimit* chargeLimit = &chargeLimit_;
  loop_.runInBackground<std::optional<std::int64_t>>(
      [chargeLimit] { return chargeLimit->currentLimit(); },
      lifetime_.guard([this](std::optional<std::int64_t> limit) {
        // No client, or no limit in force: off.
        level_ = limit.value_or(kNoChargeLimit);
        changed();
      }));
}

void ChargeLimitFlow::choose(std::int64_t limit) {
  // The choice shows at once, before the system has answered; the old level is kept in case the
  // change is refused.
  const std::optional<std::int64_t> previous = level_;
  level_ = limit;
  failed_ = false;
  changed();
  ChargeLimit* chargeLimit = &chargeLimit_;
  // Each choice runs on its own; the read-back after a refusal is part of it.
  using Outcome = std::pair<bool, std::optional<std::int64_t>>;
  loop_.runInBackground<Outcome>(
      [chargeLimit, limit]() -> Outcome {
        if (chargeLimit->setLimit(limit)) return {true, std::nullopt};
        return {false, chargeLimit->currentLimit()};
      },
      lifetime_.guard([this, previous](Outcome outcome) {
        // On success level_ already holds the choice, so no second notice is needed.
        if (outcome.first) return;
        failed_ = true;
        // After a refusal the level read back wins, and the earlier one is the fallback. If 90 is
        // refused while 80 is in force, the picker returns to 80.
        level_ = outcome.second ? outcome.second : previous;
        changed();
      }));
}

}  // namespace voltaro
