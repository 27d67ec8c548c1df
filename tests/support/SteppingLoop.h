#pragma once

#include <deque>
#include <functional>

#include "testing/ManualLoop.h"

namespace voltaro::testing {

// Virtual time from a ManualLoop, with background work run one piece at a time
// when the test calls step(): for adapters whose wait chains re-arm for ever,
// which ManualLoop's runUntilIdle would follow without end.
class SteppingLoop final : public MainLoop {
 public:
  AbsoluteTime now() const override { return inner.now(); }
  TaskId post(Task task, double delaySeconds) override { return inner.post(std::move(task), delaySeconds); }
  TaskId repeat(double intervalSeconds, Task task) override { return inner.repeat(intervalSeconds, std::move(task)); }
  void cancel(TaskId id) override { inner.cancel(id); }

  // Runs what is due, then the oldest background work and its result.
  void step() {
    inner.runUntilIdle();
    if (!background_.empty()) {
      auto work = std::move(background_.front());
      background_.pop_front();
      work()();
    }
    inner.runUntilIdle();
  }

  ManualLoop inner{800'000'000};

 protected:
  void runInBackgroundImpl(std::function<Task()> work) override { background_.push_back(std::move(work)); }

 private:
  std::deque<std::function<Task()>> background_;
};

}  // namespace voltaro::testing
