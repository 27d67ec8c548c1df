#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/ProcessRunner.h"
#include "system/ChargeLimitBackend.h"

namespace voltaro {

// The helper's worker: runs the power tool and sets the charge limit. Each
// call is synchronous; the helper calls it for one request at a time.
class Switcher {
 public:
  // `chargeLimit` is null where the system has no charge limit.
  Switcher(ProcessRunner& runner, std::string toolPath, ChargeLimitBackend* chargeLimit)
      : runner_(runner), toolPath_(std::move(toolPath)), chargeLimit_(chargeLimit) {}

  // Runs "<tool> -a lowpowermode 1|0"; true exactly when it exits with 0.
  bool setLowPowerMode(bool on);
  // Only offered limits and 100 (none) are written; true when the system accepted it.
  bool setChargeLimit(std::uint8_t limit);

 private:
  ProcessRunner& runner_;  // non-owned
  std::string toolPath_;
  ChargeLimitBackend* chargeLimit_;  // non-owned
  Logger log_{"LowPowerHelper"};
};

// Answers one request datagram: the reply's bytes, or none for a request that
// is malformed or unknown (the connection is then dropped).
std::optional<std::vector<std::uint8_t>> answerHelperRequest(Switcher& switcher, std::span<const std::uint8_t> request);

}  // namespace voltaro
