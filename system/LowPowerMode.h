#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Log.h"
#include "base/MainLoop.h"
#include "base/ProcessRunner.h"
#include "base/UserDefaults.h"
#include "model/BatteryReading.h"
#include "system/HelperConnection.h"
#include "system/HelperService.h"
#include "system/SystemLowPowerState.h"

namespace voltaro {

inline constexpr std::string_view kAutoLowPowerLevelKey = "autoLowPowerLevel";
inline constexpr std::string_view kTurnsOffLowPowerWhenChargingKey = "turnsOffLowPowerWhenCharging";
inline constexpr std::int64_t kDefaultAutoLowPowerLevel = 20;

// Whether the power tool at `toolPath` knows the low-power setting: its "-g"
// listing mentions "lowpowermode". Blocks while the tool runs.
bool powerToolSupportsLowPowerMode(ProcessRunner& runner, const std::string& toolPath);

// Switches Low Power Mode through the privileged helper, by hand or by the
// automation rule applied to each new reading. Main thread only; one per process.
class LowPowerMode {
 public:
  struct Dependencies {
    UserDefaults& defaults;
    HelperService& service;
    HelperConnector& connector;
    SystemLowPowerState& system;
    ProcessRunner& runner;  // runs the support check once, at creation
    std::string toolPath;   // the power tool
  };
  // Runs the power tool's "-g" listing once to learn isSupported: creation
  // blocks while the tool runs.
  explicit LowPowerMode(Dependencies dependencies);

  bool isOn() const { return isOn_; }
  bool isSupported() const { return isSupported_; }
  bool needsApproval() const { return needsApproval_; }
  bool isSwitching() const { return isSwitching_; }
  bool canTurnOnAutomatically() const { return canTurnOnAutomatically_; }
  std::optional<bool> wasOnPower() const { return wasOnPower_; }

  // Called after any of isOn, needsApproval, isSwitching changed.
  std::function<void()> onChange;
  // The same notice for further listeners; an observer may remove itself.
  using ObserverId = std::uint64_t;
  ObserverId addObserver(std::function<void()> observer);
  void removeObserver(ObserverId id);

  bool ensureHelper();
  void switchTo(bool on);
  void evaluate(const std::optional<BatteryReading>& reading);
  void refresh();

 private:
  void setNeedsApproval(bool value);
  void setSwitching(bool value);
  void finishRequest();
  void published() const;

  Dependencies deps_;
  bool isOn_ = false;
  bool isSupported_ = false;
  bool needsApproval_ = false;
  bool isSwitching_ = false;
  Logger log_{"LowPowerMode"};
  std::unique_ptr<HelperConnection> connection_;
  bool canTurnOnAutomatically_ = true;
  std::optional<bool> wasOnPower_;
  std::map<ObserverId, std::function<void()>> observers_;
  ObserverId nextObserverId_ = 1;
  Lifetime lifetime_;
};

}  // namespace voltaro
