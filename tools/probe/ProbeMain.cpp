/*
 * Turns the command line into one subcommand's run and its result into the exit status. The
 * subcommands have registered themselves before main() starts, so the usage text and the lookup
 * both read the finished list. Standard options are tried first, then "help", then a registered
 * name; whatever is left is a usage error.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "tools/probe/ProbeCommand.h"

namespace {

std::string usage() {
  std::string text =
      "usage: voltaro-probe <command> [options]\n"
      "       voltaro-probe <command> --help | help <command>\n"
      "       voltaro-probe --help | --version\n\ncommands:\n";
  for (const auto& command : voltaro::probe::probeCommands()) {
    // snprintf cuts an overlong line to 255 characters instead of overrunning the buffer.
    char line[256];
    std::snprintf(line, sizeof line, "  %-12s %s\n", command.name.c_str(), command.summary.c_str());
    text += line;
  }
  return text;
}

// The pointer leads into the registered list and would dangle if a command were registered later.
const voltaro::probe::ProbeCommand* findCommand(const std::string& name) {
  for (const auto& command : voltaro::probe::probeCommands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int printUsage(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // Flushing here turns a failed write into status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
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
    if (args.size() == 1) return printUsage(usage());
    const auto* command = findCommand(args[1]);
    if (command == nullptr || args.size() > 2) {
      return voltaro::usageError("voltaro-probe", "help takes one command name", usage());
    }
    return printUsage(command->usage);
  }
  if (const auto* command = findCommand(args[0])) {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help is answered before run(), even when other arguments are wrong.
    if (voltaro::asksForHelp(rest)) return printUsage(command->usage);
    return command->run(rest);
  }
  if (args[0].starts_with("-")) return voltaro::usageError("voltaro-probe", "unknown option " + args[0], usage());
  return voltaro::usageError("voltaro-probe", "unknown command " + args[0], usage());
}
