#pragma once

#include <filesystem>
#include <string_view>

#include "base/ProcessRunner.h"

namespace voltaro {

inline constexpr std::string_view kToolsFolderVariable = "VOLTARO_TOOLS_DIR";
inline constexpr std::string_view kBluetoothProfilerTool = "voltaro-bt-profiler";
inline constexpr std::string_view kPowerListingTool = "voltaro-power-listing";

// Where the accessory tools live: $VOLTARO_TOOLS_DIR when set and not empty,
// else the folder chosen at build time.
std::filesystem::path accessoryToolsFolder();

// Answers the accessory reader's two command lines with our own programs in
// `folder`, with the arguments unchanged: the profiler's Bluetooth report with
// voltaro-bt-profiler, the power manager's accessory listing with
// voltaro-power-listing. Every other request passes through as it is.
class AccessoryToolRunner final : public ProcessRunner {
 public:
  AccessoryToolRunner(ProcessRunner& inner, std::filesystem::path folder)
      : inner_(inner), folder_(std::move(folder)) {}

  ProcessOutcome run(const ProcessRequest& request) override;

 private:
  ProcessRunner& inner_;  // non-owned
  std::filesystem::path folder_;
};

}  // namespace voltaro
