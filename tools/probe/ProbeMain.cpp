#include <cstdio>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "tools/probe/ProbeCommand.h"

namespace {

std::string usage() {
  std::string text = "usage: voltaro-probe <command> [options]\n       voltaro-probe --help | --version\n\ncommands:\n";
  for (const auto& command : voltaro::probe::probeCommands()) {
    char line[256];
    std::snprintf(line, sizeof line, "  %-12s %s\n", command.name.c_str(), command.summary.c_str());
    text += line;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return voltaro::usageError("voltaro-probe", "missing command", usage());
  // Only before a command: a subcommand's own arguments are its own.
  if (const auto answered = voltaro::answerStandardOption(std::span(args).first(1), "voltaro-probe", usage())) {
    return *answered;
  }
  if (args[0] == "help") {
    const std::vector<std::string> help = {"--help"};
    return *voltaro::answerStandardOption(help, "voltaro-probe", usage());
  }
  for (const auto& command : voltaro::probe::probeCommands()) {
    if (command.name == args[0]) return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args[0].starts_with("-")) return voltaro::usageError("voltaro-probe", "unknown option " + args[0], usage());
  return voltaro::usageError("voltaro-probe", "unknown command " + args[0], usage());
}
