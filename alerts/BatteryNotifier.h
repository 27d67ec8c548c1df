#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "alerts/BatteryAlerts.h"
#include "alerts/NotificationCenter.h"
#include "base/Log.h"
#include "base/MainLoop.h"
#include "base/UserDefaults.h"
#include "model/AppSettings.h"

namespace voltaro {

// Raises the low and full notifications: filters the readings by the
// settings, runs the alert checks when notifications are allowed, keeps the
// memory in the user defaults, withdraws outdated notifications and posts
// new ones. Main thread only; one per process.
class BatteryNotifier {
 public:
  static constexpr std::string_view kDefaultsKey = "batteryAlerts";

  // Loads the memory (empty when missing or undecodable) and answers the
  // center's foreground presentation. `skippedForLow` never raises low alerts.
  BatteryNotifier(MainLoop& loop, NotificationCenter& center, UserDefaults& defaults,
                  std::optional<DeviceKind> skippedForLow = std::nullopt);
  BatteryNotifier(const BatteryNotifier&) = delete;
  BatteryNotifier& operator=(const BatteryNotifier&) = delete;

  // Asks for alerts with sound; a failure is only logged.
  void requestPermission();

  // Returns at once; the evaluation follows once the center says whether
  // notifications are allowed. Updates are evaluated in the order given.
  // `named` are the desktop devices, left out when their id is hidden.
  void update(std::map<DeviceKind, BatteryReading> readings, std::vector<ConnectedAccessory> accessories,
              const AppSettings& settings, std::vector<BatteryAlerts::NamedReading> named = {});

  const BatteryAlerts& alerts() const { return alerts_; }

 private:
  struct Enabled {
    bool low;
    bool full;
  };
  void evaluate(const std::map<DeviceKind, BatteryReading>& readings,
                const std::vector<ConnectedAccessory>& accessories,
                const std::vector<BatteryAlerts::NamedReading>& named, Enabled enabled);
  void post(const BatteryAlerts::Alert& alert);
  // Says once, until posting is allowed again, why notifications are not shown.
  void noteAuthorization(NotificationAuthorization status);

  MainLoop& loop_;             // non-owned
  NotificationCenter& center_; // non-owned
  UserDefaults& defaults_;     // non-owned
  std::optional<DeviceKind> skippedForLow_;
  Logger log_{"BatteryNotifier"};
  BatteryAlerts alerts_;
  std::optional<NotificationAuthorization> saidNotAllowed_;
  Lifetime lifetime_;
};

}  // namespace voltaro
