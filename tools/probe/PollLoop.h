#pragma once

#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "base/MainLoop.h"

namespace voltaro::probe {

// A main loop on poll(2) for the command-line probe: timers, descriptors
// watched for reading, and background work on threads of its own. It sleeps
// in poll until a descriptor is ready or the next timer is due; with no timer
// it waits without a timeout. now() is the wall clock; delays are measured on
// the monotonic clock.
class PollLoop final : public MainLoop {
 public:
  PollLoop();
  ~PollLoop() override;
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  AbsoluteTime now() const override;
  TaskId post(Task task, double delaySeconds = 0) override;
  TaskId repeat(double intervalSeconds, Task task) override;
  // Also ends a watch.
  void cancel(TaskId id) override;

  // Runs `task` on the loop whenever `fd` is readable (or has hung up), until
  // cancelled. The task must consume what is ready, or it runs again at once.
  // The descriptor stays the caller's.
  TaskId watchReadable(int fd, Task task);

  // Runs until stop(). False when poll itself failed.
  bool run();
  // Makes run() return after the task that calls it.
  void stop() { stopped_ = true; }

 protected:
  void runInBackgroundImpl(std::function<Task()> work) override;

 private:
  struct Timer {
    Task task;
    double intervalSeconds = 0;  // > 0 for repeating timers
  };
  using Key = std::tuple<double, std::uint64_t>;  // due (monotonic seconds), sequence

  TaskId schedule(Task task, double delaySeconds, double intervalSeconds);
  void runDueTimers();
  void runFinishedWork();

  TaskId nextId_ = 1;
  std::uint64_t nextSequence_ = 1;
  std::map<Key, TaskId> queue_;
  std::map<TaskId, Timer> timers_;
  std::map<TaskId, Key> keys_;
  std::map<TaskId, std::pair<int, Task>> watches_;
  bool stopped_ = false;

  // Background work hands its result over here and writes to the wake pipe.
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::mutex finishedMutex_;
  std::vector<Task> finished_;
  std::vector<std::thread> workers_;
};

}  // namespace voltaro::probe
