#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "coordinator/MacModel.h"
#include "model/GroupStore.h"

namespace voltaro {

namespace {

// What a push to the other devices carries: presence, level and state of
// both readings, and the accessory array; no dates.
bool sameContent(const DeviceReport& a, const DeviceReport& b) {
  const auto sameAccessories = [](const std::optional<AccessoryList>& x, const std::optional<AccessoryList>& y) {
    // Presence is compared first, so the next line dereferences both lists only when both exist.
    if (x.has_value() != y.has_value()) return false;
    return !x || x->accessories == y->accessories;
  };
  return sameLevelAndState(a.reading, b.reading) && sameLevelAndState(a.watch, b.watch) &&
         sameAccessories(a.accessories, b.accessories);
}

std::string readingText(const std::optional<BatteryReading>& reading) {
  if (!reading) return "no reading";
  return std::to_string(reading->level) + "%, " + std::string(text(reading->state));
}

// What a report carried, for the log: levels and states, never dates or names.
std::string reportSummary(const DeviceReport& report) {
  std::string summary = readingText(report.reading) + "; watch: " + readingText(report.watch);
  if (report.accessories) summary += "; " + std::to_string(report.accessories->accessories.size()) + " accessories";
  return summary;
}

bool isOlder(const std::optional<BatteryReading>& candidate, const std::optional<BatteryReading>& kept) {
  // False when either side is missing: a newer report without a watch reading therefore clears the
  // kept one instead of preserving it. Equal dates don't count as older.
  return candidate && kept && candidate->updatedAt < kept->updatedAt;
}

}  // namespace

void MacModel::setHasPairedPhone(bool value) {
  assign(ModelField::hasPairedPhone, hasPairedPhone_, value);
  deps_.defaults.set(kHasPairedPhoneKey, value);
}

// The widget reads the accessory list's date only to pick the newer of two
// hosts' entries, so a date a few minutes old on disk is harmless, while
// writing it on every 60-s read would wake the disk for nothing.
bool MacModel::snapshotNeedsSaving() const {
  if (!savedSnapshot_) return true;
  if (*savedSnapshot_ == snapshot_) return false;
  if (!snapshot_.accessories || !savedSnapshot_->accessories) return true;
  const double dateAge = std::fabs(snapshot_.accessories->updatedAt - savedSnapshot_->accessories->updatedAt);
  if (!(dateAge < kAccessoryDateSaveSeconds)) return true;
  MacSnapshot undated = snapshot_;
  undated.accessories->updatedAt = savedSnapshot_->accessories->updatedAt;
  return undated != *savedSnapshot_;
}

void MacModel::saveSnapshot() {
  if (!snapshotNeedsSaving()) return;
  const Status saved = saveToGroup(snapshot_, kSnapshotFileName, deps_.info, deps_.diskSync);
  if (saved.ok()) {
    savedSnapshot_ = snapshot_;
  } else {
    savedSnapshot_.reset();
    log_.error("Couldn't save for the widget: %{public}s", saved.description());
  }
}

void MacModel::receiveReport(const DeviceReport& received) {
  // Copied before the map entry is replaced, because the delays and the push decision below
  // compare against it.
  std::optional<DeviceReport> old;
  if (const auto it = snapshot_.reports.find(received.device); it != snapshot_.reports.end()) old = it->second;
  // A report sealed long ago (kept back, or replayed) must not undo a newer
  // one: one older than the report kept is dropped, and an older reading
  // inside a newer report leaves the kept reading in place.
  DeviceReport report = received;
  // Comes before the age check, so a report that is then dropped still settles the code. It does
  // nothing once onPairingSettled has cleared the flag.
  if (isPairingUnsettled_) settlePairing(pairing_);  // it opened with the code in use
  if (old && latestDate(received) < latestDate(*old)) {
    log_.log("Ignoring a report from the %{public}s older than the one kept", displayName(received.device));
    return;
  }
  // A report with latest date 120 passes against a kept 110, yet its watch reading may date from
  // 90 while the kept one is from 100. The phone's reading is then replaced and the watch's stays.
  if (old && (isOlder(received.reading, old->reading) || isOlder(received.watch, old->watch))) {
    if (isOlder(received.reading, old->reading)) report.reading = old->reading;
    if (isOlder(received.watch, old->watch)) report.watch = old->watch;
    log_.log("Keeping the newer readings of the %{public}s: its report carried older ones",
             displayName(received.device));
  }
  log_.info("Took a report from the %{public}s: %{public}s", displayName(report.device), reportSummary(report));
  if (!hasPairedPhone_) setHasPairedPhone(true);

  MacSnapshot changed = snapshot_;
  changed.reports[report.device] = report;
  assign(ModelField::snapshot, snapshot_, std::move(changed));
  // Saved before the reload is requested, since the widget reads the saved document.
  saveSnapshot();

  deps_.history.record(report.reading, report.device);
  deps_.history.record(report.watch, DeviceKind::watch);

  // The most urgent of the three wins. With an accessory list missing on either side, as in a
  // device's first report, the result is at most 300.
  const double delay = std::min({reloadDelay(report.reading, old ? old->reading : std::nullopt),
                                 reloadDelay(report.watch, old ? old->watch : std::nullopt),
                                 accessoryReloadDelay(report.accessories, old ? old->accessories : std::nullopt)});
  widgetRefresher_.requestReload(delay);

  // A report with only new dates is saved but not pushed, which spares the other devices a message
  // with nothing new in it.
  if (!old || !sameContent(report, *old)) broadcaster_->pushReading();
  checkAlertsAndPower();
}

void MacModel::considerCodeOffer(const CodeOffer& offer, std::function<void(bool)> answer) {
  if (isPairingUnsettled_) settlePairing(pairing_);  // it opened with the code in use
  if (offer.secret == pairing_.secret) {
    answer(true);
    return;
  }

  // With lastUsed at 500, another device's report from 600 refuses the offer, while one from
  // exactly 500 does not. An offer without lastUsed falls back to the distant past, so a
  // later-dated report from any other device refuses it. The offering device's own report is
  // ignored.
  const AbsoluteTime cutoff = offer.lastUsed.value_or(kDistantPast);
  std::string busy;
  for (const auto& [device, report] : snapshot_.reports) {
    if (device == offer.device || !(latestDate(report) > cutoff)) continue;
    if (!busy.empty()) busy += ", ";
    busy += displayName(device);
  }
  if (!busy.empty()) {
    log_.log("Keeping this computer's code: %{public}s used it more recently", busy);
    answer(false);
    return;
  }

  // Only the secret comes from the offer; the name and the maker are this Mac's.
  const Pairing accepted{offer.secret, computerName(), DeviceKind::mac};
  // Once the phone hears yes it moves: the code must be kept by then.
  if (const auto error = deps_.pairingStore.saveOffered(accepted)) {
    log_.error("Couldn't save the offered code: %{public}s", describe(*error));
    answer(false);
    return;
  }
  log_.log("Taking the code offered by the %{public}s, so the phone and tablet stay connected",
           displayName(offer.device));
  // The yes waits for the disk, because a crash after it must still find the code the phone has
  // moved to.
  deps_.pairingStore.afterChangesReachDisk(lifetime_.guard([this, accepted, answer = std::move(answer)] {
    answer(true);
    // The answer to the offering device still goes out under the old code.
    deps_.loop.post(lifetime_.guard([this, accepted] { adoptPairing(accepted); }), kPairingSwitchDelaySeconds);
  }));
}

void MacModel::settlePairing(const Pairing& kept) {
  isPairingUnsettled_ = false;
  if (kept != pairing_) log_.log("Keeping the previous code: a device used it");
  // `kept` may refer to pairing_ itself; assign takes its value by copy, and observers then hear
  // nothing because it is unchanged.
  assign(ModelField::pairing, pairing_, kept);
  setPairingSaved(deps_.pairingStore.settle(kept));
}

void MacModel::setPairingSaved(const std::optional<PairingStore::Error>& error) {
  assign(ModelField::isPairingSaved, isPairingSaved_, !error.has_value());
}

void MacModel::adoptPairing(const Pairing& accepted) {
  assign(ModelField::pairing, pairing_, accepted);
  setPairingSaved(std::nullopt);  // stored as the offered code before the answer
  isPairingUnsettled_ = true;
  MacSnapshot changed = snapshot_;
  // Reports received under the old code go, so they no longer show as readings or count against a
  // later offer in considerCodeOffer. The Mac's own accessory list stays.
  changed.reports.clear();
  assign(ModelField::snapshot, snapshot_, std::move(changed));
  saveSnapshot();
  setHasPairedPhone(true);
  widgetRefresher_.requestReload(0);
  // The hub is handed just the new code here; both are served only when the constructor finds the
  // two still stored.
  broadcaster_->setPairing(pairing_);
}

void MacModel::makeNewCode() {
  std::optional<Pairing> fresh = freshPairing();
  if (!fresh) return;  // logged; the current code stays
  assign(ModelField::pairing, pairing_, std::move(*fresh));
  isPairingUnsettled_ = false;
  // If saving fails the new code is still used, with isPairingSaved_ false to show it. The flag
  // cleared above keeps the next message from settling a switch that this code has replaced.
  setPairingSaved(deps_.pairingStore.save(pairing_));
  setHasPairedPhone(false);
  MacSnapshot changed = snapshot_;
  changed.reports.clear();
  assign(ModelField::snapshot, snapshot_, std::move(changed));
  saveSnapshot();
  widgetRefresher_.requestReload(0);
  broadcaster_->setPairing(pairing_);
}

void MacModel::applySettings(AppSettings changed) {
  assign(ModelField::settings, settings_, std::move(changed));
  // A failed save is only logged: the change stays in effect in memory, and the next edit writes
  // the whole document again.
  const Status saved = saveToGroup(settings_, kSettingsFileName, deps_.info, deps_.diskSync);
  if (!saved.ok()) log_.error("Couldn't save the settings: %{public}s", saved.description());
  widgetRefresher_.requestReload(0);
}

void MacModel::setFlag(Flag which, bool value) {
  AppSettings changed = settings_;
  switch (which) {
    case Flag::showsAccessories: changed.showsAccessories = value; break;
    case Flag::notifiesWhenLow: changed.notifiesWhenLow = value; break;
    case Flag::notifiesWhenFull: changed.notifiesWhenFull = value; break;
  }
  applySettings(std::move(changed));
}

void MacModel::setDeviceShown(DeviceKind kind, bool shown) {
  AppSettings changed = settings_;
  if (shown) {
    changed.hiddenDevices.erase(kind);
  } else {
    changed.hiddenDevices.insert(kind);
  }
  applySettings(std::move(changed));
}

void MacModel::setAccessoryShown(const std::string& key, const std::string& name, bool shown) {
  AppSettings changed = settings_;
  if (shown) {
    changed.hiddenAccessories.erase(key);
  } else {
    // Entries are found by key; hiding the same accessory again just updates the name stored with
    // it.
    changed.hiddenAccessories[key] = name;
  }
  applySettings(std::move(changed));
}

}  // namespace voltaro
