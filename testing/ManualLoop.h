#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "base/MainLoop.h"

namespace voltaro {

// A main loop with virtual time for tests and tools: nothing runs until the
// owner calls advance() or runUntilIdle(), and nothing ever sleeps. Tasks run
// in due-time order, ties in posting order. Background work runs on the
// calling thread when the loop is advanced, unless held. Descriptors are never
// polled on their own: a test says when one is readable with markReadable, or
// asks for the real state with markReadyDescriptors.
class ManualLoop final : public MainLoop {
 public:
  explicit ManualLoop(AbsoluteTime start = 0) : now_(start) {}

  AbsoluteTime now() const override { return now_; }
  TaskId post(Task task, double delaySeconds = 0) override;
  TaskId repeat(double intervalSeconds, Task task) override;
  // Fires on time here; counted, so tests can tell which timers allow slack.
  TaskId repeatCoarse(double intervalSeconds, Task task) override;
  TaskId watchReadable(int fd, Task task) override;
  void cancel(TaskId id) override;

  // The watch on `fd` runs once, at the current time, the next time the loop
  // is advanced (before the tasks due then). Ignored without a watch.
  void markReadable(int fd);
  // Marks every watched descriptor that is readable now (a poll that does
  // not wait); how many. For adapters tested over a real pipe or socket.
  std::size_t markReadyDescriptors();
  // For adapters over real sockets and buses: runs the loop, delivering the
  // watched descriptors as they turn readable (waiting for them in real time
  // between runs), until `done` holds or `limitMilliseconds` have passed.
  // Whether `done` held. Virtual time does not move.
  bool runUntilDelivered(const std::function<bool()>& done, int limitMilliseconds = 5000);
  bool isWatched(int fd) const;
  std::size_t watchCount() const { return watches_.size(); }

  // Moves virtual time forward by `seconds`, running every task that falls
  // due on the way (each at its own due time), background work included.
  void advance(double seconds);
  // Runs what is due now, including tasks those tasks post for now.
  void runUntilIdle() { advance(0); }

  // While held, background work stays queued (an in-flight read, say).
  void holdBackgroundWork(bool hold) { holdBackground_ = hold; }
  std::size_t pendingBackgroundWork() const { return background_.size(); }
  std::size_t pendingTasks() const { return tasks_.size(); }
  // When the next posted task or timer falls due; none when nothing is queued.
  std::optional<AbsoluteTime> nextDueTime() const;
  // The coarse timers not cancelled.
  std::size_t coarseTimerCount() const { return coarse_.size(); }

 protected:
  void runInBackgroundImpl(std::function<Task()> work) override;

 private:
  struct Entry {
    Task task;
    double repeatInterval = 0;  // > 0 for timers
  };
  // Key: due time, then sequence number for posting order.
  using Key = std::tuple<AbsoluteTime, std::uint64_t>;

  bool runNextDue(AbsoluteTime until);
  void runBackgroundWork();
  bool runNextReadable();

  AbsoluteTime now_;
  std::uint64_t nextSequence_ = 1;
  std::map<Key, TaskId> queue_;
  std::map<TaskId, Entry> tasks_;
  std::map<TaskId, Key> keys_;
  std::set<TaskId> coarse_;
  std::deque<std::function<Task()>> background_;
  bool holdBackground_ = false;
  struct Watch {
    int fd = -1;
    Task task;
  };
  std::map<TaskId, Watch> watches_;
  std::deque<int> readable_;  // marked descriptors, in marking order
};

}  // namespace voltaro
