#include <algorithm>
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

}  // namespace

void MacModel::setHasPairedPhone(bool value) {
  assign(ModelField::hasPairedPhone, hasPairedPhone_, value);
  deps_.defaults.set(kHasPairedPhoneKey, value);
}

void MacModel::saveSnapshot() {
  const Status saved = saveToGroup(snapshot_, kSnapshotFileName, deps_.info);
  if (!saved.ok()) log_.error("Couldn't save for the widget: %{public}s", saved.description());
}

void MacModel::receiveReport(const DeviceReport& report) {
  log_.info("Took a report from the %{public}s: %{public}s", displayName(report.device), reportSummary(report));
  if (!hasPairedPhone_) setHasPairedPhone(true);

  std::optional<DeviceReport> old;
  if (const auto it = snapshot_.reports.find(report.device); it != snapshot_.reports.end()) old = it->second;
  MacSnapshot changed = snapshot_;
  changed.reports[report.device] = report;
  assign(ModelField::snapshot, snapshot_, std::move(changed));
  saveSnapshot();

  deps_.history.record(report.reading, report.device);
  deps_.history.record(report.watch, DeviceKind::watch);

  const double delay = std::min({reloadDelay(report.reading, old ? old->reading : std::nullopt),
                                 reloadDelay(report.watch, old ? old->watch : std::nullopt),
                                 accessoryReloadDelay(report.accessories, old ? old->accessories : std::nullopt)});
  widgetRefresher_.requestReload(delay);

  if (!old || !sameContent(report, *old)) broadcaster_->pushReading();
  checkAlertsAndPower();
}

bool MacModel::considerCodeOffer(const CodeOffer& offer) {
  if (offer.secret == pairing_.secret) return true;

  const AbsoluteTime cutoff = offer.lastUsed.value_or(kDistantPast);
  std::string busy;
  for (const auto& [device, report] : snapshot_.reports) {
    if (device == offer.device || !(latestDate(report) > cutoff)) continue;
    if (!busy.empty()) busy += ", ";
    busy += displayName(device);
  }
  if (!busy.empty()) {
    log_.log("Keeping this computer's code: %{public}s used it more recently", busy);
    return false;
  }

  const Pairing accepted{offer.secret, computerName(), DeviceKind::mac};
  log_.log("Taking the code offered by the %{public}s, so the phone and tablet stay connected",
           displayName(offer.device));
  // The answer to the offering device still goes out under the old code.
  deps_.loop.post(lifetime_.guard([this, accepted] { adoptPairing(accepted); }), kPairingSwitchDelaySeconds);
  return true;
}

void MacModel::setPairingSaved(const std::optional<PairingStore::Error>& error) {
  assign(ModelField::isPairingSaved, isPairingSaved_, !error.has_value());
}

void MacModel::adoptPairing(const Pairing& accepted) {
  assign(ModelField::pairing, pairing_, accepted);
  setPairingSaved(deps_.pairingStore.save(pairing_));
  MacSnapshot changed = snapshot_;
  changed.reports.clear();
  assign(ModelField::snapshot, snapshot_, std::move(changed));
  saveSnapshot();
  setHasPairedPhone(true);
  widgetRefresher_.requestReload(0);
  broadcaster_->setPairing(pairing_);
}

void MacModel::makeNewCode() {
  std::optional<Pairing> fresh = freshPairing();
  if (!fresh) return;  // logged; the current code stays
  assign(ModelField::pairing, pairing_, std::move(*fresh));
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
  const Status saved = saveToGroup(settings_, kSettingsFileName, deps_.info);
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
    changed.hiddenAccessories[key] = name;
  }
  applySettings(std::move(changed));
}

}  // namespace voltaro
