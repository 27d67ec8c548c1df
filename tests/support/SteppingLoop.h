#pragma once

#include <deque>
#include <functional>

#include "testing/ManualLoop.h"

namespace voltaro::testing {

// Virtual time from a ManualLoop, stepped by the test: each step() delivers
// the watched descriptors that are readable now and runs one piece of
// background work. For adapters over real sockets, whose peer runs in the
// test between steps.
class SteppingLoop final : public MainLoop {
 public:
  AbsoluteTime now() const override { return inner.now(); }
  TaskId post(Task task, double delaySeconds) override { return inner.post(std::move(task), delaySeconds); }
  TaskId repeat(double intervalSeconds, Task task) override { return inner.repeat(intervalSeconds, std::move(task)); }
  TaskId watchReadable(int fd, Task task) override { return inner.watchReadable(fd, std::move(task)); }
  void cancel(TaskId id) override { inner.cancel(id); }

  // Runs what is due and the readable descriptors' watches, then the oldest
  // background work and its result.
  void step() {
    inner.markReadyDescriptors();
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
