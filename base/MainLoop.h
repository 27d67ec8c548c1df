#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "base/Time.h"

namespace voltaro {

// The one main loop every component runs on. All calls and all callbacks happen
// on the main thread, except the `work` of runInBackground. Nothing of ours
// waits on its own thread: descriptors are watched here, and only work that
// truly blocks (running a tool, a privileged call) goes to the background.
class MainLoop {
 public:
  using Task = std::function<void()>;
  // Identifies a posted task, a repeating timer or a descriptor watch; 0 is
  // never issued.
  using TaskId = std::uint64_t;

  virtual ~MainLoop() = default;

  virtual AbsoluteTime now() const = 0;

  // Runs `task` once, `delaySeconds` from now (0 or less: as soon as possible,
  // never inside this call). Tasks due at the same time run in posting order.
  virtual TaskId post(Task task, double delaySeconds = 0) = 0;

  // Runs `task` every `intervalSeconds`; the first firing is one interval
  // after this call. Runs until cancelled.
  virtual TaskId repeat(double intervalSeconds, Task task) = 0;

  // The same for timers that need no precision (minutes apart): a firing may
  // move by up to 5% of the interval, so the system can serve it together
  // with other wake-ups. Loops without such timers fire on time.
  virtual TaskId repeatCoarse(double intervalSeconds, Task task) { return repeat(intervalSeconds, std::move(task)); }

  // Runs `task` whenever `fd` is readable (data, end of file, hang-up or an
  // error), until the watch is cancelled. Level-triggered: a task that leaves
  // data unread is called again. The descriptor stays the caller's; cancel the
  // watch before closing it. At most one watch per descriptor.
  virtual TaskId watchReadable(int fd, Task task) = 0;

  // Cancels a posted task, a timer or a descriptor watch, also from inside
  // its own task. Unknown, finished or already cancelled ids are ignored.
  virtual void cancel(TaskId id) = 0;

  // Runs `work` off the main thread, on a small pool shared by the loop (so
  // several calls may wait for a free worker); its result is handed to `done`
  // on the main thread. For work that blocks only: a descriptor to wait on
  // belongs in watchReadable. A result that arrives after the loop is gone is
  // dropped; the loop's destructor waits for work already running.
  template <typename Result>
  void runInBackground(std::function<Result()> work, std::function<void(Result)> done) {
    runInBackgroundImpl([work = std::move(work), done = std::move(done)]() mutable -> Task {
      auto result = std::make_shared<Result>(work());
      return [done = std::move(done), result]() mutable { done(std::move(*result)); };
    });
  }

 protected:
  // `work` runs off the main thread and returns the task to run on it.
  virtual void runInBackgroundImpl(std::function<Task()> work) = 0;
};

// Hands out callbacks that do nothing once their owner is gone, for tasks and
// callbacks that may outlive the object that scheduled them.
class Lifetime {
 public:
  Lifetime() : token_(std::make_shared<char>()) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  template <typename F>
  auto guard(F f) const {
    return [weak = std::weak_ptr<char>(token_), f = std::move(f)](auto&&... args) mutable {
      if (weak.lock()) f(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<char> token_;
};

}  // namespace voltaro
