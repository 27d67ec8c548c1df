/*
 * Swaps two known command lines for programs in the tools folder and lets the wrapped runner
 * execute them. Callers keep asking for the original paths.
 */
#include "linux/accessories/AccessoryToolRunner.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace voltaro {
namespace {

struct ToolCommand {
  std::string_view executable;
  std::vector<std::string> arguments;
  std::string_view program;
};

std::optional<std::string_view> programFor(const ProcessRequest& request) {
  static const ToolCommand kCommands[] = {
      {"/usr/sbin/system_profiler", {"SPBluetoothDataType", "-json"}, kBluetoothProfilerTool},
      {"/usr/bin/pmset", {"-g", "accps", "-xml"}, kPowerListingTool},
  };
  // Executable and arguments must both match exactly, order included; the same executable with
  // other arguments runs as requested.
  for (const auto& command : kCommands) {
    if (request.executable == command.executable && request.arguments == command.arguments) return command.program;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path accessoryToolsFolder() {
  const char* value = std::getenv(std::string(kToolsFolderVariable).c_str());
  // A variable set to an empty string counts as unset, otherwise the tools would be looked up
  // relative to the working directory.
  if (value != nullptr && *value != '\0') return value;
  return VOLTARO_TOOLS_DIR;
}

ProcessOutcome AccessoryToolRunner::run(const ProcessRequest& request) {
  const auto program = programFor(request);
  if (!program) return inner_.run(request);
  // Working on a copy keeps every other field of the request as the caller set it.
  ProcessRequest mapped = request;
  mapped.executable = (folder_ / *program).string();
  auto outcome = inner_.run(mapped);
  // Name the program that failed: the requested path is not the one run here.
  if (outcome.launchError) *outcome.launchError += " (" + mapped.executable + ")";
  return outcome;
}

}  // namespace voltaro
