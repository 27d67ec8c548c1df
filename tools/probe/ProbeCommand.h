#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voltaro::probe {

// One subcommand of voltaro-probe. `run` gets the arguments after the
// subcommand's name and returns the exit status (0 ok, 1 failure, 2 bad usage);
// it never sees --help or -h, which the probe answers with `usage`.
struct ProbeCommand {
  std::string name;
  std::string summary;  // one line for the probe's usage text
  std::string usage;    // the subcommand's own, from "usage: " to its last line end
  std::function<int(const std::vector<std::string>& args)> run;
};

// Subcommands register themselves at start-up:
//   static const bool registered = registerProbeCommand({"battery", "…", kUsage, runBattery});
bool registerProbeCommand(ProbeCommand command);
const std::vector<ProbeCommand>& probeCommands();

// "voltaro-probe <name>: <problem>" and the subcommand's usage on standard
// error; returns the usage status (2).
int probeUsageError(std::string_view name, std::string_view problem, std::string_view usage);

}  // namespace voltaro::probe
