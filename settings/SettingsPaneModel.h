#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/MainLoop.h"
#include "model/AppSettings.h"
#include "hub/Pairing.h"
#include "model/MacSnapshot.h"
#include "system/ServiceStatus.h"

namespace voltaro {

class ChargeLimit;

// Texts of the settings pane that depend on the system it runs on.
inline constexpr const char* kInstallForLoginText = "Install Voltaro to open it at login.";
inline constexpr const char* kChargeLimitRefusedText =
    "The system didn't accept the change. Set it in the power settings instead.";
inline constexpr const char* kChargeLimitCaptionText = "Charging stops at this level, even while this computer sleeps.";
inline constexpr const char* kHelperApprovalText = "Voltaro needs an administrator first.";
inline constexpr const char* kUpdatedByPackageManagerText = "This copy is updated by your package manager.";
inline constexpr const char* kLowPowerCaptionText = "When this computer is on battery.";

// Everything the pane decides from, read on the main thread when it draws.
struct SettingsInputs {
  std::map<DeviceKind, BatteryReading> readings;
  std::optional<BatteryReading> macReading;
  std::string computerName;  // names this computer's checkbox
  AppSettings settings;
  MacSnapshot snapshot;
  bool lowPowerSupported = false;
  bool helperNeedsApproval = false;
  std::int64_t autoLowPowerLevel = 20;
  bool hasChargeLimit = false;  // a client that offers at least one limit
  std::vector<std::int64_t> availableLimits;
  ServiceStatus loginStatus = ServiceStatus::notRegistered;
  bool isInstalledCopy = false;
  bool updatesAvailable = false;
  bool canCheckForUpdates = false;  // "Check for Updates…" can do something now
  bool trayHoverSupported = true;
  std::optional<std::string> version;  // the build's version text
  bool checksAutomatically = false;
  bool installsAutomatically = false;
  // The stored choices the pane's own controls show.
  bool turnsOffWhenCharging = true;
  std::string percentage = "outside";  // raw text of the menu-bar placement
  bool showsChargingBolt = true;
  bool showsTimeLeft = true;
  bool opensOnHover = true;
  bool canOpenNotificationSettings = false;
  bool canOpenBatterySettings = false;
  // The pairing block.
  Pairing pairing;
  bool hasPairedPhone = false;
  bool isPairingSaved = true;

  bool operator==(const SettingsInputs&) const = default;
};

struct DeviceCheck {
  DeviceKind kind{};
  std::string label;
  bool isOn = true;
  bool isEnabled = true;

  bool operator==(const DeviceCheck&) const = default;
};

struct LabelledValue {
  std::int64_t value = 0;
  std::string label;

  bool operator==(const LabelledValue&) const = default;
};

// The pane's rows, top to bottom; a false `shows…` leaves the row out.
struct SettingsPane {
  std::vector<DeviceCheck> devices;
  bool showsAccessories = true;
  // The desktop's devices, and the Bluetooth accessories while "Show
  // Bluetooth devices" is on; by name.
  std::vector<AccessoryChoice> accessoryChoices;
  bool accessoriesScroll = false;                 // 7 or more: in a scroll area, as tall as the pane allows
  bool notifiesWhenLow = true;
  bool notifiesWhenFull = true;

  bool showsLowPowerSection = false;
  std::vector<LabelledValue> lowPowerLevels;  // "Never", "10%", …
  std::int64_t autoLowPowerLevel = 20;
  bool showsLowPowerCaption = false;
  bool showsHelperApproval = false;

  bool showsChargingSection = false;
  bool showsChargeLimitPicker = false;  // else "Charge limit" with "Open Battery Settings…"
  std::vector<LabelledValue> chargeLimits;  // "Off" (100) first

  bool loginOn = false;
  bool loginEnabled = true;
  bool showsLoginApproval = false;
  bool showsInstallCaption = false;
  bool showsHoverRow = true;
  bool checksAutomatically = false;
  bool installsAutomatically = false;

  std::string versionRow;  // "Version " and the version, nothing after it when missing
  bool checkForUpdatesEnabled = false;
  bool updateSwitchesEnabled = false;
  bool showsUpdatesCaption = false;

  bool operator==(const SettingsPane&) const = default;
};

SettingsPane settingsPane(const SettingsInputs& inputs);

// What the pane reads and what its controls call. Main thread.
class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  virtual SettingsInputs inputs() const = 0;
  // Calls `observer` after a value inputs() reads changed, until it is
  // removed; an open pane redraws from it.
  using ObserverId = std::uint64_t;
  virtual ObserverId addObserver(std::function<void()> observer) = 0;
  virtual void removeObserver(ObserverId id) = 0;
  virtual void setDeviceShown(DeviceKind kind, bool shown) = 0;
  virtual void setShowsAccessories(bool value) = 0;
  virtual void setAccessoryShown(const std::string& key, const std::string& name, bool shown) = 0;
  virtual void setNotifiesWhenLow(bool value) = 0;
  virtual void setNotifiesWhenFull(bool value) = 0;
  // Writes "autoLowPowerLevel"; the pane then calls what callsForLevelChange says.
  virtual void setAutoLowPowerLevel(std::int64_t level) = 0;
  virtual void ensureHelper() = 0;
  virtual void evaluateLowPower() = 0;
  virtual void setTurnsOffWhenCharging(bool value) = 0;
  virtual void openHelperApproval() = 0;
  virtual void setPercentage(const std::string& rawText) = 0;
  virtual void setShowsChargingBolt(bool value) = 0;
  virtual void setShowsTimeLeft(bool value) = 0;
  virtual void setOpensOnHover(bool value) = 0;
  virtual void setLoginEnabled(bool value) = 0;
  virtual void openLoginApproval() = 0;
  virtual void openNotificationSettings() = 0;
  virtual void openBatterySettings() = 0;
  virtual void checkForUpdates() = 0;
  virtual void setChecksAutomatically(bool value) = 0;
  virtual void setInstallsAutomatically(bool value) = 0;
  virtual void makeNewCode() = 0;
  // Null when the system has no charge limit.
  virtual ChargeLimit* chargeLimit() = 0;
};

// "Off" for 100 and above, else the number and "%".
std::string chargeLimitLabel(std::int64_t value);

// What a change of "autoLowPowerLevel" calls, in this order.
struct LevelChangeCalls {
  bool ensureHelper = false;
  bool evaluate = false;

  bool operator==(const LevelChangeCalls&) const = default;
};
LevelChangeCalls callsForLevelChange(std::int64_t from, std::int64_t to);

// The charge-limit picker's state while the pane is open: read when the
// section comes into view, changed by a choice. The system calls run as
// background work; results land on the main loop.
class ChargeLimitFlow {
 public:
  ChargeLimitFlow(MainLoop& loop, ChargeLimit& chargeLimit) : loop_(loop), chargeLimit_(chargeLimit) {}

  // Absent until the first read returns: the pane shows a spinner.
  std::optional<std::int64_t> level() const { return level_; }
  bool failed() const { return failed_; }

  void read();
  void choose(std::int64_t limit);

  // Called on the main loop after every change of level() or failed().
  std::function<void()> onChange;

 private:
  void changed();

  MainLoop& loop_;
  ChargeLimit& chargeLimit_;
  std::optional<std::int64_t> level_;
  bool failed_ = false;
  Lifetime lifetime_;
};

}  // namespace voltaro
