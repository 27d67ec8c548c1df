#pragma once

#include <functional>
#include <memory>

#include "accessories/MacAccessories.h"
#include "alerts/BatteryHistory.h"
#include "app/ModelAdapters.h"
#include "base/MainLoop.h"
#include "base/UserDefaults.h"
#include "coordinator/MacModel.h"
#include "hub/PairingStore.h"
#include "linux/accessories/AccessoryToolRunner.h"
#include "linux/alerts/FreedesktopNotificationCenter.h"
#include "linux/coordinator/HostComputerName.h"
#include "linux/coordinator/LogindWakeSource.h"
#include "linux/power/SysfsPowerSources.h"
#include "linux/power/UdevPowerChangeSource.h"
#include "linux/process/PosixProcessRunner.h"
#include "linux/system/HelperSocketClient.h"
#include "linux/system/PowerProfiles.h"
#include "linux/system/SystemdHelperService.h"
#include "linux/widget/SessionBusWidgetCenter.h"
#include "power/MacBattery.h"

namespace voltaro {

class ApplicationHub;

// The application role's composition root: builds every Linux adapter once,
// in dependency order, and hands them by reference to the one model. main()
// owns it beside the loop; the members go in reverse order when it stops.
class VoltaroMacApp {
 public:
  explicit VoltaroMacApp(MainLoop& loop);
  ~VoltaroMacApp();
  VoltaroMacApp(const VoltaroMacApp&) = delete;
  VoltaroMacApp& operator=(const VoltaroMacApp&) = delete;

  // Start-up once launched: the model is created, then started.
  void didFinishLaunching();
  // A clean stop: the hub lets go of its socket.
  void willTerminate();

  MacModel* model() { return model_.get(); }

 private:
  MainLoop& loop_;  // non-owned
  AppInfo info_;
  std::unique_ptr<UserDefaults> defaults_;
  SysfsPowerSources powerSources_;
  MacBattery battery_;
  UdevPowerChangeSource powerChanges_;
  std::unique_ptr<Keychain> keychain_;
  PairingStore pairingStore_;
  PosixProcessRunner processes_;
  AccessoryToolRunner toolRunner_;
  MacAccessories accessories_;
  MacAccessoriesReader accessoryReader_;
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
};

}  // namespace voltaro
