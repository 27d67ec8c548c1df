/*
 * Builds the application's components in the constructor and connects them by reference, but
 * leaves the model, the tray item and the panel for the launch. `didFinishLaunching` hands over to
 * the delegate, which calls back into `makeModel` and then `makeStatusItem` through the steps it
 * was given. Later requests for the panel or the settings go to the status item parts and are
 * dropped while those don't exist. On a stop, `willTerminate` comes before destruction.
 */
#include "app/VoltaroMacApp.h"

#include <QApplication>
#include <QEvent>
#include <cstdlib>

#include "app/ApplicationHub.h"
#include "linux/system/SysfsChargeThreshold.h"
#include "settings/SettingsPaneView.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/LinuxKeychain.h"
#include "linux/system/HelperEndpoint.h"
#include "linux/system/InstalledApplication.h"
#include "linux/tray/TrayIconFolder.h"

namespace voltaro {

namespace {

// Without a standard path the defaults get a store that has neither a file nor the disk sync, so
// the launch goes on instead of failing.
std::unique_ptr<UserDefaults> openDefaults(const AppInfo& info, DiskSync& sync) {
  if (const auto path = FileUserDefaults::standardPath(info.bundleIdentifier.value_or("Voltaro"))) {
    return std::make_unique<FileUserDefaults>(*path, sync);
  }
  return std::make_unique<MemoryUserDefaults>();
}

// `/dev/null` is a device, not a folder, so nothing can be created below it, not even by root.
std::filesystem::path keychainFolder(const AppInfo& info) {
  // Without a data folder the file store can't be created: the pairing store
  // then fails and the model runs on an unsaved code.
  return FileKeychain::standardFolder(info.bundleIdentifier.value_or("Voltaro"))
      .value_or(std::filesystem::path("/dev/null/Keychain"));
}

// An unset variable reads as an empty one; a null pointer must not reach the string's constructor.
std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Tells the tray's foreground colour when the application's palette changes.
class PaletteWatch final : public QObject {
 public:
  explicit PaletteWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

 private:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A filter on the application object sees the events of its other objects too, so the receiver
    // is checked as well as the type. Returning false lets the event go on to its normal handling.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) onChange_();
    return false;
  }
  std::function<void()> onChange_;
};

Updater::Environment updaterEnvironment() {
  Updater::Environment environment;
  // The package manager updates this copy; the release page is all there is.
  environment.isAvailable = false;
  environment.releasePage = buildReleasePage();
  environment.openPage = [](const std::string& page) {
    const Logger log("Updater");
    const auto opener = findInPath("xdg-open", environmentText("PATH"));
    // Preset for the case where the search finds no opener: the launch is then skipped and this
    // text is what gets logged. Otherwise the launch is given the string to put its own error in.
    std::string error = "xdg-open is not installed";
    if (!opener || !launchDetached(LaunchCommand{*opener, {page}}, &error)) {
      log.error("Couldn't open the release page: %{public}s", error);
    }
  };
  return environment;
}

}  // namespace

// The order of initialisation is the header's, not this list's: a component must be declared after
// those it is given, as `history_` is after `diskSync_`. The launch steps merely capture `this`
// here; they run later, so `model_` and `statusParts_` are still null when the constructor ends.
VoltaroMacApp::VoltaroMacApp(MainLoop& loop, std::function<void()> quit)
    : loop_(loop),
      info_(applicationInfo()),
      diskSync_(loop_),
      defaults_(openDefaults(info_, diskSync_)),
      powerSources_(sysfsRootFromEnvironment()),
      battery_(powerSources_, loop_),
      powerChanges_(loop_),
      keychain_(openLinuxKeychain(keychainFolder(info_), diskSync_)),
      pairingStore_(*keychain_, keychainService(info_)),
      accessorySource_(QDBusConnection::systemBus(), &loop_),
      accessories_(loop_, accessorySource_),
      accessoryReader_(accessories_, accessorySource_),
      kdeConnect_(QDBusConnection::sessionBus(), loop_),
      upowerPeripherals_(accessorySource_),
      desktopDevices_({&kdeConnect_, &upowerPeripherals_}),
      history_(loop_, BatteryHistory::standardFile(info_), diskSync_),
      helperService_(helperSocketUnit(), &loop_),
      helperConnector_(loop_, installedHelperEndpoint()),
      systemLowPower_(loop_),
      lowPowerMode_(LowPowerMode::Dependencies{*defaults_, helperService_, helperConnector_, systemLowPower_,
                                               processes_, installedPowerTool().string()}),
      lowPowerControl_(lowPowerMode_),
      notifications_(loop_),
      widgetCenter_(QDBusConnection::sessionBus(), info_.bundleIdentifier.value_or("Voltaro")),
      hub_(std::make_unique<ApplicationHub>(loop_)),
      quit_(std::move(quit)),
      trayForeground_(QDBusConnection::sessionBus(), environmentText("XDG_CURRENT_DESKTOP"),
                      [] { return QGuiApplication::palette().color(QPalette::WindowText); }),
      trayRenderer_(trayForeground_, symbols_),
      reduceMotion_(QDBusConnection::sessionBus()),
      colorScheme_(QDBusConnection::sessionBus()),
      schemePalette_(colorScheme_),
      settingsPages_(DesktopSettingsPages::fromEnvironment()),
      loginService_(XdgAutostartLoginItem::forThisApplication()),
      loginItem_(loginService_, *defaults_, isRunningInstalledCopy()),
      updater_(updaterEnvironment()),
      chargeLimit_([] {
        // Passed as a function, not a finished object. With a root of `/sys`, the folder is
        // `/sys/class/power_supply`.
        return makeHelperChargeLimit(sysfsRootFromEnvironment() / "class/power_supply", installedHelperEndpoint());
      }),
      paletteWatch_(std::make_unique<PaletteWatch>([this] { trayForeground_.paletteChanged(); })),
      delegate_(LaunchSteps{
          [this]() -> MacModel& { return makeModel(); },
          [this](MacModel& model) { return makeStatusItem(model); },
          [this]() -> LoginItem& { return loginItem_; },
          [this]() -> Updater& { return updater_; },
      }) {
  // Needs the QApplication to exist already.
  qApp->installEventFilter(paletteWatch_.get());
}

// The filter comes off before any member goes, so a palette change can't reach the tray's colour
// while the tray item and the panel are being torn down.
VoltaroMacApp::~VoltaroMacApp() { qApp->removeEventFilter(paletteWatch_.get()); }

void VoltaroMacApp::didFinishLaunching() { delegate_.applicationDidFinishLaunching(); }

// Meant to run once: the returned reference is to the object `model_` owns, and a second call
// would destroy the model that the status item parts refer to.
MacModel& VoltaroMacApp::makeModel() {
  // Answers from memory once loaded; until then a read finds BlueZ not yet
  // read and keeps the stored accessories, and the load's change asks again.
  accessorySource_.start();
  // Started ahead of the model, which reads it through `desktopDevices_`.
  kdeConnect_.start();
  model_ = std::make_unique<MacModel>(MacModelDependencies{
      loop_, info_, *defaults_, battery_, powerChanges_, pairingStore_,
      [this](const Pairing& pairing) { return hub_->makeHubLink(pairing); }, accessoryReader_, history_,
      lowPowerControl_, notifications_, widgetCenter_, computerName_, wake_, activity_, diskSync_,
      &desktopDevices_});
  return *model_;
}

std::unique_ptr<StatusItemController> VoltaroMacApp::makeStatusItem(MacModel& model) {
  // Made before the parts, because the pane factory below takes a reference to it. For that short
  // time `statusParts_` is still null, which is why the hover callback tests it on each call and
  // answers false without it.
  settingsSource_ = std::make_unique<ModelSettingsSource>(ModelSettingsSourceDependencies{
      model, *defaults_, lowPowerMode_, loginItem_, updater_, &chargeLimit_, settingsPages_, info_.shortVersion,
      [this] { return statusParts_ && statusParts_->tray().supportsHover(); }, [this] { openHelperApproval(); }});
  statusParts_ = std::make_unique<StatusItemParts>(StatusItemServices{
      loop_, *defaults_, model, battery_, history_, lowPowerMode_, settingsPages_, trayRenderer_, reduceMotion_,
      symbols_, [this] { openHelperApproval(); }, quit_, settingsPaneFactory(loop_, *settingsSource_),
      trayIconFolderPath(info_.bundleIdentifier.value_or("Voltaro"))});
  return statusParts_->makeController();
}

// Both the settings source and the panel's source lead here. `PATH` is read at each call.
void VoltaroMacApp::openHelperApproval() {
  // Through the desktop's authentication prompt; without one, the command
  // for a terminal is logged and shown.
  runAsAdministrator(helperService_.enableCommand(), environmentText("PATH"),
                     [this] { helperService_.openApprovalSettings(); });
}

void VoltaroMacApp::activate(const std::string& activationToken) {
  // The parts are stored before `makeStatusItem` returns the controller to the delegate, so one
  // can exist without the other and both are checked. A request that comes too early is dropped,
  // not kept for later.
  StatusItemController* controller = delegate_.statusItem();
  // Before the launch has finished there is no panel to show yet.
  if (!controller || !statusParts_) return;
  statusParts_->showPanel(*controller, activationToken);
}

void VoltaroMacApp::openSettings(const std::string& activationToken) {
  // The controller isn't passed on, but its presence shows that the tray's handlers have been set
  // up.
  if (!delegate_.statusItem() || !statusParts_) return;
  statusParts_->showSettings(activationToken);
}

// The hub object itself stays: it is declared before `model_`, so the model and the link it got
// from the hub go first.
void VoltaroMacApp::willTerminate() { hub_->stopSharing(); }

}  // namespace voltaro
