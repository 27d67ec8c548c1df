#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/MainLoop.h"
#include "base/ProcessRunner.h"
#include "model/Accessory.h"

namespace voltaro {

// Reads the battery levels of the Bluetooth accessories connected to this
// computer from two tools: the profiler's Bluetooth report and, for devices it
// lists without levels, the power manager's accessory listing. Keeps no state.
class MacAccessories {
 public:
  using Result = std::optional<std::vector<Accessory>>;

  // Both must outlive every read in flight.
  MacAccessories(MainLoop& loop, ProcessRunner& runner) : loop_(loop), runner_(runner) {}

  // Runs both tools one after the other off the main thread and hands the
  // accessories, sorted by name, to `onResult` on the main loop. None when the
  // profiler failed or its report was not of the expected shape; an empty list
  // when it worked and no connected device qualified. The caller keeps reads
  // from overlapping.
  void read(std::function<void(Result)> onResult);

  static constexpr double kToolTimeLimitSeconds = 10.0;
  // Far above any real report; a tool that floods past it is stopped.
  static constexpr std::size_t kToolOutputLimitBytes = 32u << 20;
  static const ProcessRequest& profilerRequest();
  static const ProcessRequest& powerListingRequest();

 private:
  static Result readWith(ProcessRunner& runner);
  // The tool's standard output; none when it did not launch, was stopped or
  // exited with another status than 0.
  static std::optional<std::string> runTool(ProcessRunner& runner, const ProcessRequest& request);

  MainLoop& loop_;         // non-owned
  ProcessRunner& runner_;  // non-owned
};

// The accessories that the two tools' outputs describe (none: the tool
// yielded nothing), sorted by name.
MacAccessories::Result accessoriesFromToolOutputs(const std::optional<std::string>& profilerReport,
                                                  const std::optional<std::string>& powerListing);

}  // namespace voltaro
