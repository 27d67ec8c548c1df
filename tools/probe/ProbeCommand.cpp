#include "tools/probe/ProbeCommand.h"

namespace voltaro::probe {
namespace {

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

}  // namespace voltaro::probe
