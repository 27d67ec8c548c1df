// voltaro-probe battery [--json]: this machine's reading and time estimate.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/Time.h"
#include "linux/power/SysfsPowerSources.h"
#include "power/MacBattery.h"
#include "testing/ManualLoop.h"
#include "tools/probe/ProbeCommand.h"

namespace voltaro::probe {
namespace {

// Printed to standard error after the problem when an argument is refused.
constexpr const char* kUsage =
    "usage: voltaro-probe battery [--json]\n"
    "This computer's battery reading and time estimate, read from sysfs\n"
    "($VOLTARO_SYSFS_ROOT, else /sys); --json prints them as a document.\n";

// Exit status 1 means only that the power supply folder is missing. A folder without a battery
// still counts as success and prints "none found" or JSON nulls.
int runBattery(const std::vector<std::string>& args) {
  bool json = false;
  for (const auto& arg : args) {
    if (arg == "--json") {
      json = true;
    } else {
      return probeUsageError("battery", "unknown option " + arg, kUsage);
    }
  }
  // A mistyped fixture path would otherwise read as a machine without a battery.
  const std::filesystem::path root = sysfsRootFromEnvironment();
  // With an error code, is_directory() returns false for a missing or unreadable path instead of
  // throwing, so both end in the message below.
  std::error_code error;
  if (!std::filesystem::is_directory(root / "class/power_supply", error)) {
    std::fprintf(stderr, "voltaro-probe battery: %s does not exist%s\n", (root / "class/power_supply").c_str(),
                 std::getenv(kSysfsRootVariable) != nullptr ? " (check VOLTARO_SYSFS_ROOT)" : "");
    return 1;
  }

  // The loop starts at the current time and is never advanced here, so the reading and the
  // estimate share one moment.
  ManualLoop loop(wallClockNow());
  SysfsPowerSources sources(root);
  const MacBattery battery(sources, loop);
  const auto reading = battery.read();
  const auto estimate = battery.timeEstimate();

  if (json) {
    OrderedJson document = OrderedJson::object();
    // Both keys are written even without a value, so a script finds null rather than a missing
    // key.
    document["reading"] = reading ? toJson(*reading) : OrderedJson(nullptr);
    document["estimate"] = estimate ? toJson(*estimate) : OrderedJson(nullptr);
    std::printf("%s\n", dumpJson(document).c_str());
    return 0;
  }

  if (reading) {
    // text() is copied into a std::string because %s needs a terminated string.
    std::printf("Battery: %lld%%, %s\n", static_cast<long long>(reading->level), std::string(text(reading->state)).c_str());
  } else {
    std::printf("Battery: none found\n");
  }
  std::printf("Time: %s\n", estimate ? describe(*estimate).c_str() : "no estimate");
  return 0;
}

const bool registered = registerProbeCommand(
    {"battery", "this computer's battery and time estimate as Voltaro sees it (--json for scripts)", kUsage,
     runBattery});

}  // namespace
}  // namespace voltaro::probe
