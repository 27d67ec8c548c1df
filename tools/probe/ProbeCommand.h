#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace voltaro::probe {

// One subcommand of voltaro-probe. `run` gets the arguments after the
// subcommand's name and returns the exit status (0 ok, 1 failure, 2 bad usage).
struct ProbeCommand {
  std::string name;
  std::string summary;  // one line for the usage text
  std::function<int(const std::vector<std::string>& args)> run;
};

// Subcommands register themselves at start-up:
//   static const bool registered = registerProbeCommand({"battery", "…", runBattery});
bool registerProbeCommand(ProbeCommand command);
const std::vector<ProbeCommand>& probeCommands();

}  // namespace voltaro::probe
