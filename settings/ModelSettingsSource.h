#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "updates/Updater.h"
#include "base/UserDefaults.h"
#include "coordinator/MacModel.h"
#include "panel/SettingsPages.h"
#include "settings/SettingsPaneModel.h"
#include "system/ChargeLimit.h"
#include "system/LoginItem.h"
#include "system/LowPowerMode.h"

namespace voltaro {

struct ModelSettingsSourceDependencies {
  MacModel& model;
  UserDefaults& defaults;
  LowPowerMode& lowPower;
  LoginItem& loginItem;
  Updater& updater;
  ChargeLimit* chargeLimit;  // null when the system has none
  SettingsPages& settingsPages;
  std::optional<std::string> version;  // the build's version text
  // Whether the tray reports the pointer entering it; none: it does.
  std::function<bool()> trayReportsHover;
  // Asks an administrator to enable the Low Power Mode helper.
  std::function<void()> openHelperApproval;
};

// The settings pane's view of the application: the model's settings,
// devices, accessories and pairing, the display and automation defaults,
// Low Power Mode, the login item, the updater and the charge limit. Every
// control writes through the object that owns the value. Main thread only;
// all dependencies outlive it. It takes the updater's onChange for as long
// as it lives.
class ModelSettingsSource final : public SettingsSource {
 public:
  explicit ModelSettingsSource(ModelSettingsSourceDependencies deps);
  ~ModelSettingsSource() override;
  ModelSettingsSource(const ModelSettingsSource&) = delete;
  ModelSettingsSource& operator=(const ModelSettingsSource&) = delete;

  SettingsInputs inputs() const override;
  ObserverId addObserver(std::function<void()> observer) override;
  void removeObserver(ObserverId id) override;

  void setDeviceShown(DeviceKind kind, bool shown) override { deps_.model.setDeviceShown(kind, shown); }
  void setShowsAccessories(bool value) override;
  void setAccessoryShown(const std::string& key, const std::string& name, bool shown) override {
    deps_.model.setAccessoryShown(key, name, shown);
  }
  void setNotifiesWhenLow(bool value) override;
  void setNotifiesWhenFull(bool value) override;
  void setAutoLowPowerLevel(std::int64_t level) override;
  void ensureHelper() override { deps_.lowPower.ensureHelper(); }
  void evaluateLowPower() override { deps_.lowPower.evaluate(deps_.model.reading()); }
  void setTurnsOffWhenCharging(bool value) override;
  void openHelperApproval() override;
  void setPercentage(const std::string& rawText) override;
  void setShowsChargingBolt(bool value) override;
  void setShowsTimeLeft(bool value) override;
  void setOpensOnHover(bool value) override;
  void setLoginEnabled(bool value) override { deps_.loginItem.setEnabled(value); }
  void openLoginApproval() override { deps_.loginItem.openApprovalSettings(); }
  void openNotificationSettings() override { deps_.settingsPages.open(SettingsPage::notifications); }
  void openBatterySettings() override { deps_.settingsPages.open(SettingsPage::battery); }
  void checkForUpdates() override { deps_.updater.checkNow(); }
  void setChecksAutomatically(bool value) override { deps_.updater.setChecksAutomatically(value); }
  void setInstallsAutomatically(bool value) override { deps_.updater.setInstallsAutomatically(value); }
  void makeNewCode() override { deps_.model.makeNewCode(); }
  ChargeLimit* chargeLimit() override { return deps_.chargeLimit; }

 private:
  void changed() const;

  ModelSettingsSourceDependencies deps_;
  MacModel::ObserverId modelObserver_ = 0;
  UserDefaults::ObserverId defaultsObserver_ = 0;
  LowPowerMode::ObserverId lowPowerObserver_ = 0;
  std::map<ObserverId, std::function<void()>> observers_;
  ObserverId nextObserverId_ = 1;
};

}  // namespace voltaro
