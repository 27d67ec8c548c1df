#include <cstdio>
#include <string>
#include <vector>

#include "tools/probe/ProbeCommand.h"

namespace {

int usage(FILE* out) {
  std::fprintf(out, "usage: voltaro-probe <command> [options]\n\ncommands:\n");
  for (const auto& command : voltaro::probe::probeCommands()) {
    std::fprintf(out, "  %-12s %s\n", command.name.c_str(), command.summary.c_str());
  }
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(stderr);
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") return usage(stdout);
  for (const auto& command : voltaro::probe::probeCommands()) {
    if (command.name == name) return command.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "voltaro-probe: unknown command \"%s\"\n", name.c_str());
  return usage(stderr);
}
