// voltaro-probe battery [--json]: this machine's reading and time estimate.

#include <cstdio>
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

int runBattery(const std::vector<std::string>& args) {
  bool json = false;
  for (const auto& arg : args) {
    if (arg == "--json") {
      json = true;
    } else {
      std::fprintf(stderr, "usage: voltaro-probe battery [--json]\n");
      return 2;
    }
  }

  ManualLoop loop(wallClockNow());
  SysfsPowerSources sources(sysfsRootFromEnvironment());
  const MacBattery battery(sources, loop);
  const auto reading = battery.read();
  const auto estimate = battery.timeEstimate();

  if (json) {
    OrderedJson document = OrderedJson::object();
    document["reading"] = reading ? toJson(*reading) : OrderedJson(nullptr);
    document["estimate"] = estimate ? toJson(*estimate) : OrderedJson(nullptr);
    std::printf("%s\n", dumpJson(document).c_str());
    return 0;
  }

  if (reading) {
    std::printf("Battery: %lld%%, %s\n", static_cast<long long>(reading->level), std::string(text(reading->state)).c_str());
  } else {
    std::printf("Battery: none found\n");
  }
  std::printf("Time: %s\n", estimate ? describe(*estimate).c_str() : "no estimate");
  return 0;
}

const bool registered = registerProbeCommand(
    {"battery", "this computer's battery and time estimate as Voltaro sees it (--json for scripts)", runBattery});

}  // namespace
}  // namespace voltaro::probe
