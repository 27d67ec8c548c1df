#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "settings/SettingsPaneModel.h"

// The settings pane and the pairing block for `voltaro-probe ui`.

namespace voltaro::probe {

// Records nothing: a pane to look at.
class SceneSettingsSource final : public SettingsSource {
 public:
  SettingsInputs inputs() const override { return values; }
  // A scene's values are fixed while it renders: there is never a change to report.
  ObserverId addObserver(std::function<void()>) override { return 0; }
  void removeObserver(ObserverId) override {}
  void setDeviceShown(DeviceKind, bool) override {}
  void setShowsAccessories(bool) override {}
  void setAccessoryShown(const std::string&, const std::string&, bool) override {}
  void setNotifiesWhenLow(bool) override {}
  void setNotifiesWhenFull(bool) override {}
  void setAutoLowPowerLevel(std::int64_t) override {}
  void ensureHelper() override {}
  void evaluateLowPower() override {}
  void setTurnsOffWhenCharging(bool) override {}
  void openHelperApproval() override {}
  void setPercentage(const std::string&) override {}
  void setShowsChargingBolt(bool) override {}
  void setShowsTimeLeft(bool) override {}
  void setOpensOnHover(bool) override {}
  void setLoginEnabled(bool) override {}
  void openLoginApproval() override {}
  void openNotificationSettings() override {}
  void openBatterySettings() override {}
  void checkForUpdates() override {}
  void setChecksAutomatically(bool) override {}
  void setInstallsAutomatically(bool) override {}
  void makeNewCode() override {}
  ChargeLimit* chargeLimit() override { return nullptr; }

  SettingsInputs values;
};

const std::vector<std::string>& settingsSceneNames();
bool isSettingsScene(const std::string& name);
// The settings with a phone, a watch and a few accessories.
SceneSettingsSource settingsScene(AbsoluteTime now);
// The widget for a settings scene; `pairing` is the pairing to show.
std::unique_ptr<QWidget> makeSettingsSceneWidget(const std::string& name, MainLoop& loop, SceneSettingsSource& source,
                                                 const Pairing& pairing);

}  // namespace voltaro::probe
