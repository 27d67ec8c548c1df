/*
 * Keeps the process-wide list of subcommands, filled by registrations at start-up and read by
 * main().
 */
#include "tools/probe/ProbeCommand.h"

#include "base/CommandLine.h"

namespace voltaro::probe {
namespace {

// A function-local static exists from its first use, whichever source file's registration runs
// first.
std::vector<ProbeCommand>& commands() {
  static std::vector<ProbeCommand> list;
  return list;
}

}  // namespace

bool registerProbeCommand(ProbeCommand command) {
  commands().push_back(std::move(command));
  return true;
}

const std::vector<ProbeCommand>& probeCommands() { return commands(); }

int probeUsageError(std::string_view name, std::string_view problem, std::string_view usage) {
  return usageError("voltaro-probe " + std::string(name), problem, usage);
}

}  // namespace voltaro::probe
