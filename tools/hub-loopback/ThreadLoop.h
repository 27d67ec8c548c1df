#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>

#include "base/MainLoop.h"

namespace voltaro {

// A wall-clock main loop for a small tool: run() executes tasks on the calling
// thread until stop(); background work runs on its own threads, which the
// destructor waits for. post and stop may be called from any thread.
class ThreadLoop final : public MainLoop {
 public:
  ThreadLoop() = default;
  ~ThreadLoop() override;
  ThreadLoop(const ThreadLoop&) = delete;
  ThreadLoop& operator=(const ThreadLoop&) = delete;

  AbsoluteTime now() const override;
  TaskId post(Task task, double delaySeconds = 0) override;
  TaskId repeat(double intervalSeconds, Task task) override;
  void cancel(TaskId id) override;

  void run();
  void stop();

 protected:
  void runInBackgroundImpl(std::function<Task()> work) override;

 private:
  struct Entry {
    Task task;
    double repeatInterval = 0;
  };
  using Key = std::tuple<AbsoluteTime, std::uint64_t>;
  TaskId schedule(Task task, double delaySeconds, double repeatInterval);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<Key, TaskId> queue_;
  std::map<TaskId, Entry> tasks_;
  std::uint64_t next_ = 1;
  bool stopped_ = false;
  int working_ = 0;  // background threads still running
};

}  // namespace voltaro
