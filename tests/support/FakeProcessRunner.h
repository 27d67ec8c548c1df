#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/ProcessRunner.h"

namespace voltaro {

// Answers each executable with a scripted outcome and records every request.
// An executable without an answer fails to launch ("No such file or directory").
class FakeProcessRunner final : public ProcessRunner {
 public:
  ProcessOutcome run(const ProcessRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    const auto it = outcomes_.find(request.executable);
    if (it == outcomes_.end()) return ProcessOutcome{"No such file or directory", std::nullopt, {}, false};
    return it->second;
  }

  void answer(const std::string& executable, ProcessOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcomes_[executable] = std::move(outcome);
  }
  // Exits with 0 after writing `output`.
  void answerOutput(const std::string& executable, std::string output) {
    answer(executable, ProcessOutcome{std::nullopt, 0, std::move(output), false});
  }

  void reset() {
    std::lock_guard lock(mutex_);
    outcomes_.clear();
    requests_.clear();
  }

  std::vector<ProcessRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ProcessOutcome> outcomes_;
  std::vector<ProcessRequest> requests_;
};

}  // namespace voltaro
