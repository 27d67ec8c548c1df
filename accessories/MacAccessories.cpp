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
  request.discardsErrors = true;
  request.timeoutSeconds = MacAccessories::kToolTimeLimitSeconds;
  request.ownsProcessGroup = true;  // a stopped tool takes its helpers with it
  request.outputLimitBytes = MacAccessories::kToolOutputLimitBytes;
  return request;
}

bool hasNoLevel(const Accessory& accessory) {
  return !accessory.level && !accessory.left && !accessory.right && !accessory.chargingCase;
}

}  // namespace

const ProcessRequest& MacAccessories::profilerRequest() {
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
  if (outcome.wasStopped || outcome.exitStatus != 0) return std::nullopt;
  return std::move(outcome.output);
}

MacAccessories::Result accessoriesFromToolOutputs(const std::optional<std::string>& profilerReport,
                                                  const std::optional<std::string>& powerListing) {
  if (!profilerReport) return std::nullopt;
  auto accessories = parseProfilerReport(*profilerReport);
  if (!accessories) return std::nullopt;
  const auto sources = powerListing ? parsePowerSourceListing(*powerListing) : std::vector<PowerSource>{};
  for (auto& accessory : *accessories) {
    if (hasNoLevel(accessory)) fillFromPowerSources(accessory, sources);
  }
  std::stable_sort(accessories->begin(), accessories->end(), [](const Accessory& a, const Accessory& b) {
    return text::localizedStandardLess(a.name, b.name);
  });
  return accessories;
}

}  // namespace voltaro
