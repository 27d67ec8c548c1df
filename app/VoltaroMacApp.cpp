#include "app/VoltaroMacApp.h"

#include "app/ApplicationHub.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/LinuxKeychain.h"
#include "linux/system/HelperEndpoint.h"
#include "linux/system/InstalledApplication.h"

namespace voltaro {

namespace {

std::unique_ptr<UserDefaults> openDefaults(const AppInfo& info) {
  if (const auto path = FileUserDefaults::standardPath(info.bundleIdentifier.value_or("Voltaro"))) {
    return std::make_unique<FileUserDefaults>(*path);
  }
  return std::make_unique<MemoryUserDefaults>();
}

std::filesystem::path keychainFolder(const AppInfo& info) {
  // Without a data folder the file store can't be created: the pairing store
  // then fails and the model runs on an unsaved code.
  return FileKeychain::standardFolder(info.bundleIdentifier.value_or("Voltaro"))
      .value_or(std::filesystem::path("/dev/null/Keychain"));
}

}  // namespace

VoltaroMacApp::VoltaroMacApp(MainLoop& loop)
    : loop_(loop),
      info_(applicationInfo()),
      defaults_(openDefaults(info_)),
      powerSources_(sysfsRootFromEnvironment()),
      battery_(powerSources_, loop_),
      powerChanges_(loop_),
      keychain_(openLinuxKeychain(keychainFolder(info_))),
      pairingStore_(*keychain_, keychainService(info_)),
      toolRunner_(processes_, accessoryToolsFolder()),
      accessories_(loop_, toolRunner_),
      accessoryReader_(accessories_),
      history_(loop_, BatteryHistory::standardFile(info_)),
      helperConnector_(loop_, installedHelperEndpoint()),
      systemLowPower_(loop_),
      lowPowerMode_(LowPowerMode::Dependencies{*defaults_, helperService_, helperConnector_, systemLowPower_,
                                               processes_, installedPowerTool().string()}),
      lowPowerControl_(lowPowerMode_),
      notifications_(loop_),
      widgetCenter_(QDBusConnection::sessionBus(), info_.bundleIdentifier.value_or("Voltaro")),
      hub_(std::make_unique<ApplicationHub>(loop_)) {}

VoltaroMacApp::~VoltaroMacApp() = default;

void VoltaroMacApp::didFinishLaunching() {
  model_ = std::make_unique<MacModel>(MacModelDependencies{
      loop_, info_, *defaults_, battery_, powerChanges_, pairingStore_,
      [this](const Pairing& pairing) { return hub_->makeHubLink(pairing); }, accessoryReader_, history_,
      lowPowerControl_, notifications_, widgetCenter_, computerName_, wake_, activity_});
  model_->start();
}

void VoltaroMacApp::willTerminate() { hub_->stopSharing(); }

}  // namespace voltaro
