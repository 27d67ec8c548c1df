/*
 * Runs two system tools one after the other in the background and merges what they print into one
 * list of accessories sorted by name. Control passes from read() to readWith(), which runs both
 * tools through runTool() and gives the two texts to accessoriesFromToolOutputs(). A tool that
 * fails becomes a logged none on the way. The Bluetooth report decides which accessories exist, so
 * losing it fails the whole read, while losing the power listing only costs some of them their
 * levels.
 */
#include "accessories/MacAccessories.h"

#include <algorithm>

#include "accessories/PowerSourceListing.h"
#include "accessories/ProfilerReport.h"
#include "base/Log.h"
#include "base/Text.h"

namespace voltaro {
namespace {

const Logger& logger() {
  static const Logger instance("MacAccessories");
  return instance;
}

ProcessRequest toolRequest(std::string executable, std::vector<std::string> arguments) {
  ProcessRequest request;
  request.executable = std::move(executable);
  request.arguments = std::move(arguments);
  request.capturesOutput = true;
  request.discardsErrors = false;
  request.capturesErrors = true;  // a failing tool's own message goes in the log
  request.timeoutSeconds = MacAccessories::kToolTimeLimitSeconds;
  request.ownsProcessGroup = true;  // a stopped tool takes its helpers with it
  request.outputLimitBytes = MacAccessories::kToolOutputLimitBytes;
  return request;
}

bool hasNoLevel(const Accessory& accessory) {
  return !accessory.level && !accessory.left && !accessory.right && !accessory.chargingCase;
}

// The tool's last line on standard error, else how it ended.
std::string toolFailure(const ProcessOutcome& outcome) {
  // The view looks into the outcome's own text and is copied only on return. Trailing newlines
  // have to go first, or the search below would stop at the final one and leave nothing: "a\nb\n"
  // becomes "a\nb" and then "b".
  std::string_view errors = outcome.errorOutput;
  while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.remove_suffix(1);
  if (const auto newline = errors.rfind('\n'); newline != std::string_view::npos) errors.remove_prefix(newline + 1);
  if (!errors.empty()) return std::string(errors);
  if (outcome.wasStopped) return "it was stopped after running too long or writing too much";
  if (outcome.exitStatus) return "it exited with status " + std::to_string(*outcome.exitStatus);
  return "it ended by a signal";
}

}  // namespace

const ProcessRequest& MacAccessories::profilerRequest() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for background reads.
  static const ProcessRequest request =
      toolRequest("/usr/sbin/system_profiler", {"SPBluetoothDataType", "-json"});
  return request;
}

const ProcessRequest& MacAccessories::powerListingRequest() {
  static const ProcessRequest request = toolRequest("/usr/bin/pmset", {"-g", "accps", "-xml"});
  return request;
}

void MacAccessories::read(std::function<void(Result)> onResult) {
  // The work holds the runner, not this object, which may go first.
  loop_.runInBackground<Result>([runner = &runner_] { return readWith(*runner); }, std::move(onResult));
}

MacAccessories::Result MacAccessories::readWith(ProcessRunner& runner) {
  // Always both, in this order, even when the first one failed.
  auto report = runTool(runner, profilerRequest());
  auto listing = runTool(runner, powerListingRequest());
  return accessoriesFromToolOutputs(report, listing);
}

std::optional<std::string> MacAccessories::runTool(ProcessRunner& runner, const ProcessRequest& request) {
  auto outcome = runner.run(request);
  if (outcome.launchError) {
    logger().error("Couldn't run %{public}s: %{public}s", request.executable, *outcome.launchError);
    return std::nullopt;
  }
  // The exit status is optional, and an absent one differs from 0, so a tool that ended by a
  // signal fails here too.
  if (outcome.wasStopped || outcome.exitStatus != 0) {
    logger().error("Couldn't read the accessories with %{public}s: %{public}s", request.executable,
                   toolFailure(outcome));
    return std::nullopt;
  }
  // A member of a local is not moved implicitly on return; without the move the tool's whole
  // output would be copied.
  return std::move(outcome.output);
}

MacAccessories::Result accessoriesFromToolOutputs(const std::optional<std::string>& profilerReport,
                                                  const std::optional<std::string>& powerListing) {
  if (!profilerReport) return std::nullopt;
  auto accessories = parseProfilerReport(*profilerReport);
  if (!accessories) return std::nullopt;
  const auto sources = powerListing ? parsePowerSourceListing(*powerListing) : std::vector<PowerSource>{};
  for (auto& accessory : *accessories) {
    // One level of any sort is enough to keep the power listing out, so the two sources never mix
    // within one accessory.
    if (hasNoLevel(accessory)) fillFromPowerSources(accessory, sources);
  }
  // Stable, so accessories whose names compare equal keep their report order.
  std::stable_sort(accessories->begin(), accessories->end(), [](const Accessory& a, const Accessory& b) {
    return text::localizedStandardLess(a.name, b.name);
  });
  return accessories;
}

}  // namespace voltaro
