#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <span>

#include "app/ApplicationHub.h"
#include "app/ProcessRole.h"
#include "app/VoltaroMacApp.h"
#include "base/CommandLine.h"
#include "base/Log.h"
#include "linux/JournalLogSink.h"
#include "linux/coordinator/QtMainLoop.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "linux/system/LowPowerHelperServer.h"

namespace {

// SIGINT and SIGTERM become a readable descriptor that quits the event loop.
// Blocked before any thread starts, so every thread inherits the mask.
int blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace voltaro;
  installStandardLogSinks();
  if (processRole(std::span<const char* const>(argv, static_cast<std::size_t>(argc))) ==
      ProcessRole::lowPowerHelper) {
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
  // One hub per user: a second copy would serve nobody.
  if (const auto socket = hubSocketPath(); socket && loopbackHubListens(*socket)) {
    log.error("Couldn't start: another Voltaro is running (its hub listens on %{public}s)", socket->string());
    return 1;
  }
  const int stopSignals = blockStopSignals();
  if (stopSignals < 0) {
    log.error("Couldn't watch for stop signals: %{public}s", "signalfd failed");
    return 1;
  }

  int status = 0;
  {
    QCoreApplication application(argc, argv);
    QtMainLoop loop;
    const auto stopWatch = loop.watchReadable(stopSignals, [stopSignals] {
      signalfd_siginfo info{};
      if (::read(stopSignals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) QCoreApplication::quit();
    });
    {
      VoltaroMacApp app(loop);
      loop.post([&app, &log] {
        log.info("Started");
        app.didFinishLaunching();
      });
      status = application.exec();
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
