#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "alerts/BatteryHistory.h"
#include "alerts/BatteryNotifier.h"
#include "base/AppInfo.h"
#include "base/DiskSync.h"
#include "base/Log.h"
#include "base/MainLoop.h"
#include "base/UserDefaults.h"
#include "accessories/DesktopDeviceSource.h"
#include "coordinator/HubLink.h"
#include "coordinator/ModelPorts.h"
#include "hub/PairingStore.h"
#include "model/AppSettings.h"
#include "model/MacSnapshot.h"
#include "model/MacWidgetRefresher.h"
#include "power/MacBattery.h"
#include "power/PowerSourceObserver.h"

namespace voltaro {

inline constexpr std::string_view kHasPairedPhoneKey = "hasPairedPhone";

// Everything the model works with; all outlive it. Built by the application.
struct MacModelDependencies {
  MainLoop& loop;
  AppInfo info;  // locates the shared store
  UserDefaults& defaults;
  const MacBattery& battery;
  PowerChangeSource& powerChanges;
  PairingStore& pairingStore;
  // Makes the hub for the settled pairing, during construction.
  std::function<std::unique_ptr<HubLink>(const Pairing&)> makeHub;
  AccessoryReader& accessories;
  BatteryHistory& history;
  LowPowerControl& lowPower;
  NotificationCenter& notifications;
  WidgetCenter& widgetCenter;
  const ComputerName& computerName;
  WakeSource& wake;
  ProcessActivity& activity;
  DiskSync& diskSync;  // flushes the shared documents' first versions
  DesktopDeviceSource* desktopDevices = nullptr;  // none: no desktop devices
};

// The source's devices in listing order; one that has no level now keeps
// the last reading `kept` holds for its id (it went out of reach, or we
// restarted while it was), dated as it was, and is left out without one.
std::vector<DesktopDevice> mergeDesktopDevices(std::vector<DesktopDevice> fresh,
                                               const std::vector<DesktopDevice>& kept);

// The minimum widget age an accessory change asks for: 1800 s when both lists
// exist with the same names and equal arrays, 600 s with the same names and
// other values, 300 s in every other case.
double accessoryReloadDelay(const std::optional<AccessoryList>& newList, const std::optional<AccessoryList>& oldList);

// The observable fields, named for observers.
enum class ModelField {
  reading,
  bluetoothStatus,
  pairing,
  hasPairedPhone,
  isPairingSaved,
  settings,
  snapshot,
  desktopLacksBatteryReports,
};

// The one owner of the application's state: the Mac's reading, what the
// phones reported, the settings, the pairing and the link's status. Drives
// every refresh and takes in reports and code offers. Main thread only; one
// per process, constructed then started once, never stopped.
class MacModel {
 public:
  // One coarse timer every 60 s reads the accessories; every fifth tick is
  // the heartbeat, so an idle model wakes once a minute.
  static constexpr double kHeartbeatSeconds = 300;
  static constexpr double kAccessoryPollSeconds = 60;
  static constexpr int kTicksPerHeartbeat = 5;
  static_assert(kAccessoryPollSeconds * kTicksPerHeartbeat == kHeartbeatSeconds);
  // A snapshot whose only change is the accessory list's date is written at
  // most this often.
  static constexpr double kAccessoryDateSaveSeconds = 300;
  // Reads asked for by accessory changes start at most this often.
  static constexpr double kAccessoryChangeReadSeconds = 1;
  static constexpr double kQuietRestartSeconds = 2400;
  static constexpr double kPairingSwitchDelaySeconds = 1;
  static constexpr std::string_view kActivityReason = "Sending battery updates to the phone and tablet";

  explicit MacModel(MacModelDependencies deps);
  MacModel(const MacModel&) = delete;
  MacModel& operator=(const MacModel&) = delete;

  void start();

  // Observable fields. Observers run after a write that changed the value.
  const std::optional<BatteryReading>& reading() const { return reading_; }
  const HubStatus& bluetoothStatus() const { return bluetoothStatus_; }
  const Pairing& pairing() const { return pairing_; }
  bool hasPairedPhone() const { return hasPairedPhone_; }
  bool isPairingSaved() const { return isPairingSaved_; }
  const AppSettings& settings() const { return settings_; }
  const MacSnapshot& snapshot() const { return snapshot_; }
  // KDE Connect (or another desktop source) runs, but no device of it reports a battery.
  bool desktopLacksBatteryReports() const { return desktopLacksBatteryReports_; }
  // This computer's name as rows show it, read anew each time (the pretty
  // host name may change while we run); "Computer" when it has none.
  std::string computerName() const;
  using ObserverId = std::uint64_t;
  ObserverId addObserver(std::function<void(ModelField)> observer);
  void removeObserver(ObserverId id);

  const MacWidgetRefresher& widgetRefresher() const { return widgetRefresher_; }
  const BatteryNotifier* notifier() const { return notifier_.get(); }
  bool isReadingAccessories() const { return isReadingAccessories_; }

  // The family's readings with the Mac's own under `mac`.
  std::map<DeviceKind, BatteryReading> readings() const;
  bool isFresh(DeviceKind kind, AbsoluteTime now) const;

  // Refresh paths.
  void refreshReading();
  void heartbeatTick();
  void startAccessoryRead();
  // An accessory's level or connection changed: a read now, or once the
  // last one asked for this way is a second old, or once the running one ends.
  void accessoriesChanged();
  void checkAlertsAndPower();
  // The desktop's devices changed: into the snapshot, the history and the alerts.
  void desktopDevicesChanged();

  // Intake and the user's operations. A report older than the one kept for
  // its device is dropped with a line in the log (the phone still hears
  // success, so it does not retry); a reading or watch reading older than
  // the kept one keeps the kept one.
  void receiveReport(const DeviceReport& report);
  // Answers true when the offer is this Mac's code or is taken, false when
  // refused. A taken code is stored beside the current one, and on disk,
  // before the answer; the switch follows one second after it. Until a
  // message opens with the new code both stay stored, so a crash at any
  // point leaves the one the phone holds.
  void considerCodeOffer(const CodeOffer& offer, std::function<void(bool)> answer);
  void makeNewCode();
  void saveSnapshot();
  void writeMissingSettings();
  enum class Flag { showsAccessories, notifiesWhenLow, notifiesWhenFull };
  void setFlag(Flag which, bool value);
  void setDeviceShown(DeviceKind kind, bool shown);
  void setAccessoryShown(const std::string& key, const std::string& name, bool shown);
  void setHasPairedPhone(bool value);

 private:
  // Writes an observable field; observers hear of it only when it changed.
  template <typename T>
  void assign(ModelField field, T& member, T value) {
    if (member == value) return;
    member = std::move(value);
    const auto observers = observers_;  // an observer may add or remove observers
    for (const auto& [id, observer] : observers) observer(field);
  }
  // A callback that runs `f` while the model lives and returns `fallback` after.
  template <typename R, typename F>
  auto weakly(R fallback, F f) const;
  // None only when the random source fails (logged).
  std::optional<Pairing> freshPairing() const;
  void finishAccessoryRead(std::optional<std::vector<Accessory>> accessories);
  void adoptPairing(const Pairing& accepted);
  // A message opened with `kept`, one of the two codes stored.
  void settlePairing(const Pairing& kept);
  void setPairingSaved(const std::optional<PairingStore::Error>& error);
  void tick();
  bool snapshotNeedsSaving() const;
  void applySettings(AppSettings changed);
  void installHubCallbacks();
  std::vector<BatteryAlerts::NamedReading> desktopAlertReadings() const;

  MacModelDependencies deps_;
  std::optional<BatteryReading> reading_;
  HubStatus bluetoothStatus_;
  Pairing pairing_;
  bool hasPairedPhone_ = false;
  bool isPairingSaved_ = false;
  // An offered code is in use, the previous one still stored beside it.
  bool isPairingUnsettled_ = false;
  AppSettings settings_;
  MacSnapshot snapshot_;
  bool desktopLacksBatteryReports_ = false;
  std::unique_ptr<HubLink> broadcaster_;
  MacWidgetRefresher widgetRefresher_;
  std::unique_ptr<BatteryNotifier> notifier_;
  Logger log_{"MacModel"};
  std::unique_ptr<PowerSourceObserver> powerSourceObserver_;
  std::optional<MainLoop::TaskId> timer_;
  int ticks_ = 0;
  // What Snapshot.json holds, as far as this process knows; none until the
  // first save succeeded.
  std::optional<MacSnapshot> savedSnapshot_;
  bool isReadingAccessories_ = false;
  bool accessoryChangePending_ = false;  // a change arrived during a read or within the second
  std::optional<AbsoluteTime> lastChangeRead_;
  std::optional<MainLoop::TaskId> changeReadTask_;
  bool hasActivity_ = false;

  std::map<ObserverId, std::function<void(ModelField)>> observers_;
  ObserverId nextObserverId_ = 1;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
  Lifetime lifetime_;
};

}  // namespace voltaro
