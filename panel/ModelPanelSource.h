#pragma once

#include <functional>
#include <string_view>

#include "alerts/BatteryHistory.h"
#include "base/UserDefaults.h"
#include "coordinator/MacModel.h"
#include "panel/PanelContentModel.h"
#include "panel/SettingsPages.h"
#include "power/MacBattery.h"
#include "system/LowPowerMode.h"

namespace voltaro {

inline constexpr std::string_view kShowsTimeLeftKey = "showsTimeLeft";
inline constexpr std::string_view kShowsOtherTimesLeftKey = "showsOtherTimesLeft";

struct ModelPanelSourceDependencies {
  MacModel& model;
  const MacBattery& battery;
  BatteryHistory& history;
  UserDefaults& defaults;
  LowPowerMode& lowPower;
  SettingsPages& settingsPages;
  // Asks an administrator to enable the helper.
  std::function<void()> openApproval;
  std::function<void()> quit;
};

// The panel's view of the application: the model, the Mac's battery, the
// history, Low Power Mode, the two defaults keys and the settings pages.
// Main thread only; all dependencies outlive it.
class ModelPanelSource final : public PanelSource {
 public:
  explicit ModelPanelSource(ModelPanelSourceDependencies deps);
  ~ModelPanelSource() override;
  ModelPanelSource(const ModelPanelSource&) = delete;
  ModelPanelSource& operator=(const ModelPanelSource&) = delete;

  // Called after any value inputs() reads changed (model, history, Low Power Mode).
  std::function<void()> onChange;

  PanelInputs inputs() const override;
  std::optional<MacTimeEstimate> macTimeEstimate() const override { return deps_.battery.timeEstimate(); }
  std::vector<HistoryPoint> historyPoints(const HistoryKey& key) const override {
    return deps_.history.pointsOf(key);
  }
  void heartbeatTick() override { deps_.model.heartbeatTick(); }
  void setShowsOtherTimesLeft(bool shown) override;
  void switchLowPower(bool on) override { deps_.lowPower.switchTo(on); }
  void openLowPowerApproval() override;
  void openBluetoothSettings() override { deps_.settingsPages.open(SettingsPage::bluetooth); }
  void quit() override;

 private:
  void changed() const;

  ModelPanelSourceDependencies deps_;
  MacModel::ObserverId modelObserver_ = 0;
  BatteryHistory::ObserverId historyObserver_ = 0;
  LowPowerMode::ObserverId lowPowerObserver_ = 0;
};

}  // namespace voltaro
