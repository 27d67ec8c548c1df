#pragma once

#include <map>
#include <mutex>
#include <tuple>

#include "base/MainLoop.h"
#include "base/UniqueFd.h"
#include "base/WorkerPool.h"

namespace voltaro {

// A wall-clock main loop for a small tool without Qt: run() executes tasks and
// descriptor watches on the calling thread with poll() until stop(); background
// work runs on a WorkerPool, which the destructor waits for. post and stop may
// be called from any thread; the rest from the loop's thread.
class ThreadLoop final : public MainLoop {
 public:
  ThreadLoop();
  ~ThreadLoop() override = default;
  ThreadLoop(const ThreadLoop&) = delete;
  ThreadLoop& operator=(const ThreadLoop&) = delete;

  AbsoluteTime now() const override;
  TaskId post(Task task, double delaySeconds = 0) override;
  TaskId repeat(double intervalSeconds, Task task) override;
  TaskId watchReadable(int fd, Task task) override;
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
  struct Watch {
    int fd = -1;
    Task task;
  };
  using Key = std::tuple<AbsoluteTime, std::uint64_t>;
  TaskId schedule(Task task, double delaySeconds, double repeatInterval);
  void wakeUp();
  // Runs one due task, if any; with mutex_ held on entry and on return.
  bool runDueTask(std::unique_lock<std::mutex>& lock);
  void waitForDescriptors(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::map<Key, TaskId> queue_;
  std::map<TaskId, Entry> tasks_;
  std::map<TaskId, Watch> watches_;
  std::uint64_t next_ = 1;
  bool stopped_ = false;
  UniqueFd wakeFd_;  // eventfd: another thread posted or stopped
  WorkerPool workers_;  // last: destroyed first, while the queue still exists
};

}  // namespace voltaro
