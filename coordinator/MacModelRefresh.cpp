/*
 * Takes in fresh battery and accessory readings and spreads them to the history, the widget, the
 * other devices and the alerts. A battery reading is applied within the call, while an accessory
 * read is asynchronous: startAccessoryRead begins it and finishAccessoryRead stores its list in
 * the snapshot. Ticks and change notices share that read, and isReadingAccessories_ keeps a second
 * from starting meanwhile. checkAlertsAndPower works from the members, so reading_ and snapshot_
 * must be assigned before it runs.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "coordinator/MacModel.h"

namespace voltaro {

namespace {

std::vector<std::string> sortedNames(const AccessoryList& list) {
  std::vector<std::string> names;
  names.reserve(list.accessories.size());
  for (const Accessory& accessory : list.accessories) names.push_back(accessory.name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Order doesn't matter to the names but does to the lists: the same two accessories swapped give
// 600, not 1800.
double accessoryReloadDelay(const std::optional<AccessoryList>& newList, const std::optional<AccessoryList>& oldList) {
  if (!newList || !oldList || sortedNames(*newList) != sortedNames(*oldList)) return 300;
  return newList->accessories == oldList->accessories ? 1800 : 600;
}

void MacModel::refreshReading() {
  std::optional<BatteryReading> fresh = deps_.battery.read();
  const std::optional<BatteryReading> old = reading_;
  if (!fresh && !old) return;
  if (fresh && old && sameLevelAndState(*fresh, *old)) return;
  // Needs fresh intact, so it comes before the move below.
  widgetRefresher_.requestReload(reloadDelay(fresh, old));
  assign(ModelField::reading, reading_, std::move(fresh));
  deps_.history.record(reading_, DeviceKind::mac);
  broadcaster_->pushReading();
  checkAlertsAndPower();
}

void MacModel::heartbeatTick() {
  assign(ModelField::reading, reading_, deps_.battery.read());
  deps_.history.record(reading_, DeviceKind::mac);
  deps_.lowPower.evaluate(reading_);
  startAccessoryRead();
  broadcaster_->restartIfQuiet(kQuietRestartSeconds);
  if (broadcaster_->needsAdvertising()) broadcaster_->advertise();
  broadcaster_->pushReading();
  checkAlertsAndPower();
}

void MacModel::tick() {
  ticks_ = (ticks_ + 1) % kTicksPerHeartbeat;
  if (ticks_ == 0) {
    heartbeatTick();  // reads the accessories too
  } else {
    startAccessoryRead();
  }
}

void MacModel::startAccessoryRead() {
  if (isReadingAccessories_) return;
  // Set before posting, so a second call in the same loop turn starts nothing; only
  // finishAccessoryRead clears it.
  isReadingAccessories_ = true;
  deps_.loop.post(lifetime_.guard([this] {
    deps_.accessories.read(lifetime_.guard(
        [this](std::optional<std::vector<Accessory>> accessories) { finishAccessoryRead(std::move(accessories)); }));
  }));
}

void MacModel::accessoriesChanged() {
  if (changeReadTask_) return;  // already due
  if (isReadingAccessories_) {
    // The running read may have missed this change, so another follows it.
    accessoryChangePending_ = true;
    return;
  }
  const AbsoluteTime now = deps_.loop.now();
  // Were the spacing 10, a notice 4 after the last such read would wait 6; the first never waits.
  const double wait = lastChangeRead_ ? *lastChangeRead_ + kAccessoryChangeReadSeconds - now : 0;
  if (wait <= 0) {
    lastChangeRead_ = now;
    startAccessoryRead();
    return;
  }
  changeReadTask_ = deps_.loop.post(lifetime_.guard([this] {
    // Cleared first, or the call below would return at its opening check.
    changeReadTask_.reset();
    accessoriesChanged();
  }), wait);
}

void MacModel::finishAccessoryRead(std::optional<std::vector<Accessory>> accessories) {
  isReadingAccessories_ = false;
  // Handled before the failure return, so a failed read doesn't lose the change.
  if (accessoryChangePending_) {
    accessoryChangePending_ = false;
    deps_.loop.post(lifetime_.guard([this] { accessoriesChanged(); }));
  }
  // A failed read keeps the previous list; an empty one replaces it.
  if (!accessories) return;

  std::optional<AccessoryList> fresh = AccessoryList{std::move(*accessories), deps_.loop.now()};
  const std::optional<AccessoryList> old = snapshot_.accessories;
  MacSnapshot changed = snapshot_;
  changed.accessories = fresh;
  assign(ModelField::snapshot, snapshot_, std::move(changed));
  saveSnapshot();
  // This computer's accessories' levels, for their charts. They tell no
  // charging state: a point is a level on battery.
  for (const Accessory& accessory : fresh->accessories) {
    if (!accessory.level) continue;
    deps_.history.record(BatteryReading{*accessory.level, ChargeState::onBattery, fresh->updatedAt},
                         HistoryKey::ofAccessory(matchKey(accessory.name)).id);
  }

  widgetRefresher_.requestReload(accessoryReloadDelay(fresh, old));
  // No earlier list counts as empty, so a first read that finds nothing pushes nothing.
  const std::vector<Accessory> oldAccessories = old ? old->accessories : std::vector<Accessory>{};
  if (fresh->accessories != oldAccessories) broadcaster_->pushReading();
  checkAlertsAndPower();
}

void MacModel::checkAlertsAndPower() {
  if (notifier_) {
    std::map<DeviceKind, AccessoryList> byHost = family(snapshot_).accessories;
    // This computer's entry comes from its own last read or is absent, whatever family() gave.
    if (snapshot_.accessories) {
      byHost[DeviceKind::mac] = *snapshot_.accessories;
    } else {
      byHost.erase(DeviceKind::mac);
    }
    notifier_->update(readings(), mergeConnected(byHost), settings_, desktopAlertReadings());
  }
  deps_.lowPower.evaluate(reading_);
}

}  // namespace voltaro
