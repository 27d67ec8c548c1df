#include "coordinator/MacModel.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "model/GroupStore.h"

namespace voltaro {

template <typename R, typename F>
auto MacModel::weakly(R fallback, F f) const {
  // The token is held weakly, since a strong copy would keep it alive and the test could never
  // fail. alive_ is destroyed before broadcaster_, so a hub asking during teardown gets the
  // fallback.
  return [weak = std::weak_ptr<char>(alive_), fallback = std::move(fallback), f = std::move(f)](auto&&... args) -> R {
    if (!weak.lock()) return fallback;
    return f(std::forward<decltype(args)>(args)...);
  };
}

// The widget reads the settings document: a fresh install gets the defaults
// written once, and so does one whose damaged file the load set aside. An
// existing file is left as it is.
void MacModel::writeMissingSettings() {
  const auto container = groupContainer(deps_.info);
  std::error_code error;
  // exists also returns false on an error; without the last test, a file that couldn't be examined
  // would be overwritten with the current settings.
  if (!container || std::filesystem::exists(*container / kSettingsFileName, error) || error) return;
  const Status saved = saveToGroup(settings_, kSettingsFileName, deps_.info, deps_.diskSync);
  if (!saved.ok()) log_.error("Couldn't save the settings: %{public}s", saved.description());
}

MacModel::MacModel(MacModelDependencies deps)
    : deps_(std::move(deps)), widgetRefresher_(deps_.loop, deps_.widgetCenter) {
  reading_ = deps_.battery.read();
  bluetoothStatus_ = HubStatus{HubStatus::Case::starting, {}};
  hasPairedPhone_ = deps_.defaults.boolValue(kHasPairedPhoneKey, false);
  settings_ = loadSettings(deps_.info);
  snapshot_ = loadSnapshot(deps_.info);
  // Nothing the desktop told an earlier run is live until it says so again.
  for (DesktopDevice& device : snapshot_.desktopDevices) device.isReachable = false;
  writeMissingSettings();

  const std::optional<Pairing> made = freshPairing();
  if (!made) std::abort();  // without a random source no secret can be trusted
  const Pairing& fresh = *made;
  const PairingStore::LoadResult stored = deps_.pairingStore.load();
  if (stored.pairing && stored.offered) {
    // Stopped between taking an offered code and hearing from a device: the
    // phone holds one of the two, so both are served until one is used.
    pairing_ = *stored.offered;
    isPairingSaved_ = true;
    isPairingUnsettled_ = true;
  } else if (stored.error) {
    // The stored pairing may still be good: run on a fresh one without overwriting it.
    pairing_ = fresh;
    isPairingSaved_ = false;
  } else if (stored.pairing) {
    pairing_ = *stored.pairing;
    isPairingSaved_ = true;
  } else {
    pairing_ = fresh;
    isPairingSaved_ = !deps_.pairingStore.save(fresh).has_value();
  }
  broadcaster_ = deps_.makeHub(pairing_);
  if (isPairingUnsettled_) broadcaster_->servePairings(pairing_, *stored.pairing);
}

std::string MacModel::computerName() const {
  return deps_.computerName.name().value_or(std::string(displayName(DeviceKind::mac)));
}

std::optional<Pairing> MacModel::freshPairing() const {
  std::optional<Pairing> made = makePairing(computerName());
  if (!made) {
    log_.error("Couldn't make a new code: %{public}s", "the random source failed");
    return std::nullopt;
  }
  made->madeOn = DeviceKind::mac;
  return made;
}

// Ids count up and aren't reused, so a late removal can't hit a newer observer. The map's order
// also makes observers run in the order they were added.
MacModel::ObserverId MacModel::addObserver(std::function<void(ModelField)> observer) {
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void MacModel::removeObserver(ObserverId id) { observers_.erase(id); }

std::map<DeviceKind, BatteryReading> MacModel::readings() const {
  std::map<DeviceKind, BatteryReading> all = family(snapshot_).readings;
  if (reading_) {
    all[DeviceKind::mac] = *reading_;
  } else {
    // Without a current reading the entry goes, even if the snapshot's family holds one for the
    // Mac.
    all.erase(DeviceKind::mac);
  }
  return all;
}

bool MacModel::isFresh(DeviceKind kind, AbsoluteTime now) const {
  const auto all = readings();
  const auto it = all.find(kind);
  // The prefix is needed because this method's name hides the free function. A kind with no
  // reading is passed on as none.
  return voltaro::isFresh(kind, it == all.end() ? std::nullopt : std::optional(it->second), now);
}

void MacModel::start() {
  deps_.activity.begin(kActivityReason);
  hasActivity_ = true;

  powerSourceObserver_ = std::make_unique<PowerSourceObserver>(deps_.powerChanges);
  powerSourceObserver_->onChange = lifetime_.guard([this] { refreshReading(); });

  installHubCallbacks();
  broadcaster_->startSharing();

  startAccessoryRead();

  notifier_ = std::make_unique<BatteryNotifier>(deps_.loop, deps_.notifications, deps_.defaults);
  deps_.loop.post(lifetime_.guard([this] { notifier_->requestPermission(); }));

  timer_ = deps_.loop.repeatCoarse(kAccessoryPollSeconds, lifetime_.guard([this] { tick(); }));
  deps_.accessories.observeChanges(lifetime_.guard([this] { accessoriesChanged(); }));
  if (deps_.desktopDevices) {
    deps_.desktopDevices->observeChanges(lifetime_.guard([this] { desktopDevicesChanged(); }));
  }

  deps_.wake.subscribe(lifetime_.guard([this] { heartbeatTick(); }));
}

void MacModel::installHubCallbacks() {
  HubCallbacks callbacks;
  callbacks.onStatus = lifetime_.guard(
      [this](const HubStatus& status) { assign(ModelField::bluetoothStatus, bluetoothStatus_, status); });
  // Needs no model: always a fresh read.
  callbacks.currentReading = [&battery = deps_.battery] { return battery.read(); };
  callbacks.currentAccessories = weakly(std::vector<Accessory>{}, [this] {
    return snapshot_.accessories ? snapshot_.accessories->accessories : std::vector<Accessory>{};
  });
  callbacks.currentFamily = weakly(Family{}, [this] { return family(snapshot_); });
  callbacks.onReport = lifetime_.guard([this](const DeviceReport& report) { receiveReport(report); });
  // Written out because weakly can only return a fallback, while a phone asking after the model is
  // gone has to be told false through `answer`.
  callbacks.onCodeOffer = [weak = std::weak_ptr<char>(alive_), this](const CodeOffer& offer,
                                                                     std::function<void(bool)> answer) {
    if (!weak.lock()) {
      answer(false);
      return;
    }
    considerCodeOffer(offer, std::move(answer));
  };
  callbacks.onPairingSettled = lifetime_.guard([this](const Pairing& kept) { settlePairing(kept); });
  broadcaster_->setCallbacks(std::move(callbacks));
}

}  // namespace voltaro
