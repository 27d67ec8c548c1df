#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/ProcessRunner.h"

namespace voltaro::testing {

// Records every request and answers with `outcome`.
class RecordingProcessRunner final : public ProcessRunner {
 public:
  ProcessOutcome run(const ProcessRequest& request) override {
    requests.push_back(request);
    return outcome;
  }

  ProcessOutcome outcome{std::nullopt, 0, ""};
  std::vector<ProcessRequest> requests;
};

}  // namespace voltaro::testing
