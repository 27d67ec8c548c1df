// voltaro-probe paths: where the installed programs look for one another, as
// compiled into them. The install check compares these with the installed tree.
#include <cstdio>
#include <string>
#include <vector>

#include "linux/system/HelperEndpoint.h"
#include "linux/system/InstalledApplication.h"
#include "linux/system/SystemdHelperService.h"
#include "tools/probe/ProbeCommand.h"

namespace voltaro::probe {
namespace {

constexpr const char* kUsage =
    "usage: voltaro-probe paths\n"
    "Prints the install prefix and where the application, the power tool, the Low Power\n"
    "Mode helper, its socket and its systemd unit are looked for, as built in.\n";

// Prints the paths without checking that anything is there, so status 0 does not mean that the
// programs are installed.
int runPaths(const std::vector<std::string>& args) {
  if (!args.empty()) return probeUsageError("paths", "unexpected argument " + args[0], kUsage);
  // The helper's executable and socket come from the same endpoint, so the two lines describe one
  // configuration.
  const HelperEndpoint endpoint = installedHelperEndpoint();
  // Each line is a fixed key, one space and the value. A path may itself contain spaces, so a
  // reader should split at the first one only. The keys are what a comparison has to go by, so
  // renaming one affects whoever reads this output.
  std::printf("prefix %s\n", installPrefix().c_str());
  std::printf("application %s\n", installedExecutable().c_str());
  std::printf("power-tool %s\n", installedPowerTool().c_str());
  std::printf("helper-executable %s\n", endpoint.helperRule.executable.c_str());
  std::printf("helper-socket %s\n", endpoint.socketPath.c_str());
  std::printf("helper-unit %s\n", helperSocketUnit().c_str());
  return 0;
}

const bool registered = registerProbeCommand(
    {"paths", "where the installed application, power tool and helper are looked for", kUsage, runPaths});

}  // namespace
}  // namespace voltaro::probe
