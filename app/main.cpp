#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/ApplicationHub.h"
#include "app/ProcessRole.h"
#include "app/VoltaroMacApp.h"
#include "base/AppInfo.h"
#include "base/CommandLine.h"
#include "base/Log.h"
#include "linux/JournalLogSink.h"
#include "linux/app/SessionInstance.h"
#include "linux/app/StopRequests.h"
#include "linux/coordinator/QtMainLoop.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "linux/panel/PanelSession.h"
#include "linux/system/LowPowerHelperServer.h"

namespace {

std::string environmentText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace voltaro;
  installStandardLogSinks();
  if (processRole(std::span<const char* const>(argv, static_cast<std::size_t>(argc))) ==
      ProcessRole::lowPowerHelper) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto answered = answerStandardOption(arguments, "VoltaroMac", kLowPowerHelperUsage)) return *answered;
    return runLowPowerHelper(installedHelperSettings());
  }
  const ApplicationCommand command =
      applicationCommand(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
  switch (command.action) {
    case ApplicationCommand::Action::run:
      break;
    case ApplicationCommand::Action::help:
      std::fputs(kApplicationUsage.data(), stdout);
      return 0;
    case ApplicationCommand::Action::version:
      std::puts(versionLine("VoltaroMac").c_str());
      return 0;
    case ApplicationCommand::Action::refuse:
      return usageError("VoltaroMac", command.problem, kApplicationUsage);
  }

  const Logger log("VoltaroMac");
  // Blocked before any thread starts; the loop reads them from a descriptor.
  const std::optional<int> stopSignalsFd = blockStopSignals();
  if (!stopSignalsFd) {
    log.error("Couldn't watch for stop signals: %{public}s", "signalfd failed");
    return 1;
  }
  const int stopSignals = *stopSignalsFd;
  // A second launch hands these to the first. Qt's X11 plug-in takes the
  // startup id out of the environment when the application object starts;
  // the token is meant for this launch only, not for programs it starts.
  const std::string activationToken = environmentText("XDG_ACTIVATION_TOKEN");
  const std::string startupId = environmentText("DESKTOP_STARTUP_ID");
  ::unsetenv("XDG_ACTIVATION_TOKEN");
  const std::string bundleIdentifier = applicationInfo().bundleIdentifier.value_or("app.voltaro.VoltaroMac");

  int status = 0;
  {
    choosePanelPlatform(argc, argv);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QString::fromStdString(bundleIdentifier));

    // One application per session: the name is ours before anything starts.
    SessionInstance instance(QDBusConnection::sessionBus(), bundleIdentifier);
    switch (instance.claim()) {
      case InstanceRole::primary:
        break;
      case InstanceRole::secondary: {
        const Status asked =
            instance.activatePrimary(launchPlatformData(activationToken.c_str(), startupId.c_str()));
        ::close(stopSignals);
        if (!asked.ok()) {
          log.error("Couldn't reach the running Voltaro: %{public}s", asked.description());
          return 1;
        }
        log.info("Voltaro is already running; opened its panel");
        return 0;
      }
      case InstanceRole::alone:
        log.info("No session bus: running without one");
        // Without a bus to meet on, a live hub socket tells of another copy.
        if (const auto socket = hubSocketPath(); socket && loopbackHubListens(*socket)) {
          log.error("Couldn't start: another Voltaro is running (its hub listens on %{public}s)", socket->string());
          ::close(stopSignals);
          return 1;
        }
        break;
    }

    // Every stop request ends the process within kStopLimit. exit, not quit:
    // Qt's quit first asks the windows to close and gives up when one
    // refuses, as the open panel does (it closes only when it decides to).
    const auto stop = [] {
      armStopDeadline();
      QCoreApplication::exit(0);
    };
    QtMainLoop loop;
    const auto stopWatch = loop.watchReadable(stopSignals, [stopSignals, stop] {
      if (takeStopSignal(stopSignals)) stop();
    });
    {
      // Quit from the menu or the panel takes the same road as SIGTERM.
      VoltaroMacApp app(loop, stop);
      instance.onActivate = [&app](const QVariantMap& platformData) { app.activate(activationTokenOf(platformData)); };
      instance.onSettingsRequested = [&app](const QVariantMap& platformData) {
        app.openSettings(activationTokenOf(platformData));
      };
      loop.post([&app, &log] {
        log.info("Started");
        app.didFinishLaunching();
      });
      status = QApplication::exec();
      instance.onActivate = nullptr;
      instance.onSettingsRequested = nullptr;
      app.willTerminate();
      log.info("Stopping");
      // Work in flight refers to the components: let it end before they go.
      loop.finishBackgroundWork();
    }
    loop.cancel(stopWatch);
  }
  ::close(stopSignals);
  return status;
}
