#pragma once

#include <functional>
#include <memory>

#include "accessories/MacAccessories.h"
#include "alerts/BatteryHistory.h"
#include "app/AppDelegate.h"
#include "app/ModelAdapters.h"
#include "app/StatusItemParts.h"
#include "updates/Updater.h"
#include "base/DiskSync.h"
#include "base/MainLoop.h"
#include "base/UserDefaults.h"
#include "coordinator/MacModel.h"
#include "hub/PairingStore.h"
#include "accessories/DesktopDevices.h"
#include "linux/accessories/BluezUpowerSource.h"
#include "linux/accessories/UpowerPeripheral.h"
#include "linux/desktopdevices/KdeConnectDevices.h"
#include "linux/alerts/FreedesktopNotificationCenter.h"
#include "linux/coordinator/HostComputerName.h"
#include "linux/coordinator/LogindWakeSource.h"
#include "linux/desktop/DesktopSettingsPages.h"
#include "linux/desktop/PortalColorScheme.h"
#include "linux/desktop/PortalReduceMotion.h"
#include "linux/desktop/PortalTrayForeground.h"
#include "linux/power/SysfsPowerSources.h"
#include "linux/power/UdevPowerChangeSource.h"
#include "linux/process/PosixProcessRunner.h"
#include "linux/system/HelperSocketClient.h"
#include "linux/system/PowerProfiles.h"
#include "linux/system/SystemdHelperService.h"
#include "linux/system/XdgAutostartLoginItem.h"
#include "linux/widget/SessionBusWidgetCenter.h"
#include "tray/GlyphTrayIconRenderer.h"
#include "settings/ModelSettingsSource.h"
#include "glyphs/DesktopPalette.h"
#include "glyphs/SymbolSet.h"
#include "power/MacBattery.h"
#include "system/ChargeLimit.h"
#include "system/LoginItem.h"

namespace voltaro {

class ApplicationHub;

// The application role's composition root: builds every Linux adapter once,
// in dependency order, and hands them by reference to the one model, the tray
// item and its panel. main() owns it beside the loop and the QApplication;
// the members go in reverse order when it stops.
class VoltaroMacApp {
 public:
  // `quit` ends the event loop, as SIGTERM does.
  VoltaroMacApp(MainLoop& loop, std::function<void()> quit);
  ~VoltaroMacApp();
  VoltaroMacApp(const VoltaroMacApp&) = delete;
  VoltaroMacApp& operator=(const VoltaroMacApp&) = delete;

  // Start-up once launched: the model is built and started, then the tray
  // item and its panel appear, the login item's first-run rule runs and the
  // updater starts.
  void didFinishLaunching();
  // Another launch asked for the panel; `activationToken` may be empty.
  void activate(const std::string& activationToken);
  // The desktop asked for the settings: the panel opens on them, as
  // "Settings…" in the item's menu does.
  void openSettings(const std::string& activationToken);
  // A clean stop: the hub lets go of its socket.
  void willTerminate();

  MacModel* model() { return model_.get(); }
  LoginItem& loginItem() { return loginItem_; }
  Updater& updater() { return updater_; }

 private:
  MacModel& makeModel();
  std::unique_ptr<StatusItemController> makeStatusItem(MacModel& model);
  void openHelperApproval();

  MainLoop& loop_;  // non-owned
  AppInfo info_;
  BackgroundDiskSync diskSync_;  // before every writer of documents
  std::unique_ptr<UserDefaults> defaults_;
  SysfsPowerSources powerSources_;
  MacBattery battery_;
  UdevPowerChangeSource powerChanges_;
  std::unique_ptr<Keychain> keychain_;
  PairingStore pairingStore_;
  PosixProcessRunner processes_;
  BluezUpowerSource accessorySource_;
  MacAccessories accessories_;
  MacAccessoriesReader accessoryReader_;
  KdeConnectDevices kdeConnect_;
  UpowerPeripheralSource upowerPeripherals_;
  CombinedDesktopDevices desktopDevices_;
  BatteryHistory history_;
  SystemdHelperService helperService_;
  SocketHelperConnector helperConnector_;
  PowerProfilesLowPowerState systemLowPower_;
  LowPowerMode lowPowerMode_;
  LowPowerModeControl lowPowerControl_;
  FreedesktopNotificationCenter notifications_;
  SessionBusWidgetCenter widgetCenter_;
  HostComputerName computerName_;
  LogindWakeSource wake_;
  NoProcessActivity activity_;
  std::unique_ptr<ApplicationHub> hub_;
  std::unique_ptr<MacModel> model_;
  std::function<void()> quit_;
  SymbolSet symbols_;
  PortalTrayForeground trayForeground_;
  GlyphTrayIconRenderer trayRenderer_;
  PortalReduceMotion reduceMotion_;
  PortalColorScheme colorScheme_;
  SchemePalette schemePalette_;  // the panel's and the pane's palette follow the scheme
  DesktopSettingsPages settingsPages_;
  XdgAutostartLoginItem loginService_;
  LoginItem loginItem_;
  Updater updater_;
  ChargeLimit chargeLimit_;
  std::unique_ptr<QObject> paletteWatch_;
  std::unique_ptr<ModelSettingsSource> settingsSource_;  // outlives every settings pane
  std::unique_ptr<StatusItemParts> statusParts_;  // outlives the controller in delegate_
  AppDelegate delegate_;
};

}  // namespace voltaro
