// voltaro-probe status [--json|--waybar] [--follow]: every battery Voltaro
// knows, as the panel lists it, for scripts and status bars.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/AppInfo.h"
#include "base/Json.h"
#include "linux/coordinator/HostComputerName.h"
#include "linux/power/SysfsPowerSources.h"
#include "linux/power/UdevPowerSupplyMonitor.h"
#include "model/GroupStore.h"
#include "power/MacBattery.h"
#include "tools/probe/GroupFolderWatch.h"
#include "tools/probe/PollLoop.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/StatusFollower.h"
#include "tools/probe/StatusReport.h"

namespace voltaro::probe {
namespace {

enum class Format { lines, json, waybar };

constexpr const char* kUsage =
    "usage: voltaro-probe status [--json|--waybar] [--follow]\n"
    "Every battery Voltaro knows, as the panel lists it, one line each; --json prints a\n"
    "document, --waybar a Waybar custom module's object. --follow prints again whenever the\n"
    "store or this computer's battery changes, until interrupted.\n";

// Builds the status from the store and this computer's battery and prints it.
class StatusPrinter {
 public:
  // The battery and the loop are held by reference and must outlive the printer; runStatus()
  // declares them before it.
  StatusPrinter(Format format, std::filesystem::path folder, const MacBattery& battery, const MainLoop& loop)
      : format_(format), folder_(std::move(folder)), battery_(battery), loop_(loop) {}

  // A damaged store and a closed output are kept apart because follow() carries on after the first
  // and stops at the second.
  enum class Outcome { printed, damagedStore, closedOutput };
  struct Result {
    Outcome outcome = Outcome::printed;
    // The time nextStaleTime() gives for the printed rows, which follow() passes on to the
    // follower; empty after a failed print.
    std::optional<AbsoluteTime> staleAt;
  };

  // The store and the battery are read anew on each call, so nothing is carried over from the
  // print before.
  Result print(bool separateBlocks) const {
    const StoreRead store = readStore(folder_);
    if (!store.contents) {
      std::fprintf(stderr, "voltaro-probe: %s\n", store.error.c_str());
      return {Outcome::damagedStore, std::nullopt};
    }
    // One time serves the rows, the text and the stale time, so they cannot disagree within a
    // print.
    const AbsoluteTime now = loop_.now();
    const BatteryRows rows = batteryRows(battery_.read(), store.contents->snapshot, store.contents->settings, now);
    const std::string computer = HostComputerName().name().value_or("");
    std::string out;
    switch (format_) {
      case Format::lines:
        for (const std::string& line : statusLines(rows, now, computer)) out += line + "\n";
        // The blank line marks where one list ends when several follow each other; only the line
        // format gets it.
        if (separateBlocks) out += "\n";
        break;
      case Format::json:
        out = dumpJson(statusDocument(rows, now, computer)) + "\n";
        break;
      case Format::waybar:
        out = dumpJson(waybarObject(rows, now, computer)) + "\n";
        break;
    }
    // A status bar reads through a pipe: every print goes out at once.
    if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return {Outcome::closedOutput, std::nullopt};
    return {Outcome::printed, nextStaleTime(rows, now)};
  }

 private:
  Format format_;
  std::filesystem::path folder_;
  const MacBattery& battery_;  // non-owned
  const MainLoop& loop_;       // non-owned
};

// Ends the loop on SIGINT, SIGTERM and SIGPIPE, read from a signalfd so that
// the loop sees them as a readable descriptor.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&mask_);
    sigaddset(&mask_, SIGINT);
    sigaddset(&mask_, SIGTERM);
    sigaddset(&mask_, SIGPIPE);
    // A signalfd receives only signals that are blocked; unblocked, SIGINT or SIGTERM would end
    // the process by default. With SIGPIPE blocked, writing to a closed pipe fails with an error,
    // which print() reports as closedOutput.
    sigprocmask(SIG_BLOCK, &mask_, nullptr);
    fd_ = ::signalfd(-1, &mask_, SFD_NONBLOCK | SFD_CLOEXEC);
  }
  ~StopSignals() {
    if (fd_ >= 0) ::close(fd_);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int descriptor() const { return fd_; }

 private:
  sigset_t mask_;
  int fd_ = -1;
};

// The callbacks registered here refer to this function's locals, so the loop must not run again
// after it returns.
int follow(PollLoop& loop, const StatusPrinter& printer, const std::filesystem::path& folder) {
  StopSignals signals;
  if (signals.descriptor() < 0) {
    std::fprintf(stderr, "voltaro-probe: Couldn't watch for signals\n");
    return 1;
  }
  int exitCode = 0;
  // A closed output stops the loop but leaves the exit code at 0: a reader that goes away is a
  // normal end.
  StatusFollower follower(loop, [&]() -> std::optional<AbsoluteTime> {
    const auto result = printer.print(true);
    // A damaged store is reported and waited out: the application replaces it at its next save.
    if (result.outcome == StatusPrinter::Outcome::closedOutput) loop.stop();
    return result.staleAt;
  });

  // The signal is not read from the descriptor, since the first one already ends the loop.
  loop.watchReadable(signals.descriptor(), [&] { loop.stop(); });

  // Only the snapshot and settings files are watched. If that cannot be set up, following goes on
  // with the battery alone.
  const auto store = GroupFolderWatch::create(folder, {std::string(kSnapshotFileName), std::string(kSettingsFileName)});
  if (store) {
    loop.watchReadable(store->descriptor(), [&] {
      if (store->readChanges()) follower.changed();
    });
  } else {
    std::fprintf(stderr, "voltaro-probe: Couldn't watch %s; only this computer's battery is followed\n",
                 folder.c_str());
  }
  // Failing to reach udev at the start is tolerated, but losing it later ends the loop with status
  // 1, because battery changes would then go unnoticed.
  const auto power = UdevPowerSupplyMonitor::create();
  if (power) {
    loop.watchReadable(power->fd(), [&] {
      switch (power->drain()) {
        case UdevPowerSupplyMonitor::Outcome::changed:
          follower.changed();
          break;
        case UdevPowerSupplyMonitor::Outcome::failed:
          loop.stop();
          exitCode = 1;
          break;
        case UdevPowerSupplyMonitor::Outcome::idle:
          break;
      }
    });
  } else {
    std::fprintf(stderr, "voltaro-probe: Couldn't reach udev; this computer's battery is read only with the store\n");
  }

  // Started after the watches are in place, so a change that arrives during the first print is
  // still waiting when the loop runs.
  follower.start();
  if (!loop.run()) {
    std::fprintf(stderr, "voltaro-probe: Couldn't wait for changes\n");
    return 1;
  }
  if (exitCode != 0) std::fprintf(stderr, "voltaro-probe: Couldn't follow udev's power events any more\n");
  return exitCode;
}

int runStatus(const std::vector<std::string>& args) {
  Format format = Format::lines;
  bool following = false;
  for (const auto& arg : args) {
    // The format can be chosen once: after --json it is no longer lines, so --waybar or a second
    // --json falls through to the usage error. A repeated --follow does too.
    if ((arg == "--json" || arg == "--waybar") && format == Format::lines) {
      format = arg == "--json" ? Format::json : Format::waybar;
    } else if (arg == "--follow" && !following) {
      following = true;
    } else {
      return probeUsageError("status", (arg.starts_with("-") ? "unexpected option " : "unexpected argument ") + arg,
                             kUsage);
    }
  }

  const auto folder = groupContainer(applicationInfo());
  if (!folder) {
    std::fprintf(stderr, "voltaro-probe: Couldn't find the shared store: no data folder (set HOME or XDG_DATA_HOME)\n");
    return 1;
  }
  SysfsPowerSources sources(sysfsRootFromEnvironment());
  // Supplies the current time for a single print as well as the waiting for --follow.
  PollLoop loop;
  const MacBattery battery(sources, loop);
  const StatusPrinter printer(format, *folder, battery, loop);
  if (following) return follow(loop, printer, *folder);
  // Without --follow there is no later save to wait for, so a damaged store is a failure here, as
  // is a closed output.
  return printer.print(false).outcome == StatusPrinter::Outcome::printed ? 0 : 1;
}

const bool registered = registerProbeCommand(
    {"status", "every battery Voltaro knows, one line each (--json, --waybar; --follow prints again on changes)",
     kUsage, runStatus});

}  // namespace
}  // namespace voltaro::probe
