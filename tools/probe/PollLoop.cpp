/*
 * Runs timers, descriptor watches and the results of background threads on the one thread that
 * calls run(). Each round polls, then runs finished background work, ready watches and due timers,
 * in that order. A timer is held in three maps that must change together: queue_ orders by due
 * time, keys_ finds the queue entry for an ID, and timers_ holds the task. Worker threads touch
 * just the finished list, under its mutex, and the wake pipe; everything else belongs to the
 * loop's thread and has no lock.
 */
#include "tools/probe/PollLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

namespace voltaro::probe {
namespace {

// Steady clock, so setting the system time neither delays nor hurries a timer.
double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds until `due`, rounded up so a timer never fires early.
int timeoutUntil(double due) {
  // 12.3 ms left becomes 13; truncating to 12 would wake the loop before the timer is due and make
  // it poll again. Overdue gives 0, and very long waits are capped at the int limit, after which
  // the loop just polls again.
  const double milliseconds = std::ceil((due - monotonicSeconds()) * 1000);
  if (milliseconds <= 0) return 0;
  if (milliseconds >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(milliseconds);
}

}  // namespace

PollLoop::PollLoop() {
  int ends[2];
  // Non-blocking on both ends: draining must stop when the pipe is empty, and a worker must not
  // hang on a full one. A full pipe is readable anyway, so the loop still wakes.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
  }
}

PollLoop::~PollLoop() {
  // Joined before the pipe closes, because workers still use the mutex, the list and the write
  // end. Destruction therefore waits for unfinished work.
  for (std::thread& worker : workers_) worker.join();
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

AbsoluteTime PollLoop::now() const { return wallClockNow(); }

MainLoop::TaskId PollLoop::post(Task task, double delaySeconds) {
  return schedule(std::move(task), std::max(0.0, delaySeconds), 0);
}

MainLoop::TaskId PollLoop::repeat(double intervalSeconds, Task task) {
  return schedule(std::move(task), intervalSeconds, intervalSeconds);
}

MainLoop::TaskId PollLoop::schedule(Task task, double delaySeconds, double intervalSeconds) {
  const TaskId id = nextId_++;
  // The sequence number breaks ties, so timers due at the same instant run in the order they were
  // scheduled, and no two keys are equal.
  const Key key{monotonicSeconds() + delaySeconds, nextSequence_++};
  queue_.emplace(key, id);
  keys_.emplace(id, key);
  timers_.emplace(id, Timer{std::move(task), intervalSeconds});
  return id;
}

// Timers and watches draw IDs from the same counter, so an ID matches at most one of them. Unknown
// or already finished IDs are ignored.
void PollLoop::cancel(TaskId id) {
  if (const auto it = keys_.find(id); it != keys_.end()) {
    queue_.erase(it->second);
    keys_.erase(it);
    timers_.erase(id);
  }
  watches_.erase(id);
}

MainLoop::TaskId PollLoop::watchReadable(int fd, Task task) {
  const TaskId id = nextId_++;
  watches_.emplace(id, std::pair(fd, std::move(task)));
  return id;
}

void PollLoop::runInBackgroundImpl(std::function<Task()> work) {
  workers_.emplace_back([this, work = std::move(work)]() mutable {
    Task done = work();
    {
      const std::lock_guard lock(finishedMutex_);
      // The result is stored before the byte is written; the other way round, the loop could wake,
      // find nothing and go back to sleep.
      finished_.push_back(std::move(done));
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
  });
}

bool PollLoop::run() {
  // Resets an earlier stop, so run() can be called again; a stop() made before run() has no
  // effect.
  stopped_ = false;
  while (!stopped_) {
    std::vector<pollfd> fds;
    std::vector<TaskId> ids;
    // The wake pipe always takes slot 0, which is why watch i matches ids[i - 1]. If the pipe
    // could not be made, poll skips the negative descriptor.
    fds.push_back({wakeRead_, POLLIN, 0});
    for (const auto& [id, watch] : watches_) {
      fds.push_back({watch.first, POLLIN, 0});
      ids.push_back(id);
    }
    const int timeout = queue_.empty() ? -1 : timeoutUntil(std::get<0>(queue_.begin()->first));
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[0].revents != 0) runFinishedWork();
    for (std::size_t i = 1; i < fds.size() && !stopped_; ++i) {
      if (fds[i].revents == 0) continue;
      // A task run before this one may have cancelled the watch.
      const auto it = watches_.find(ids[i - 1]);
      if (it == watches_.end()) continue;
      // A copy, since the task may cancel its own watch and so destroy the stored function while
      // it runs.
      Task task = it->second.second;
      task();
    }
    if (!stopped_) runDueTimers();
  }
  return true;
}

void PollLoop::runDueTimers() {
  // Read once for the whole pass, so timers that come due during it wait for the next round and
  // slow tasks can't keep the pass going.
  const double now = monotonicSeconds();
  while (!stopped_ && !queue_.empty() && std::get<0>(queue_.begin()->first) <= now) {
    const TaskId id = queue_.begin()->second;
    queue_.erase(queue_.begin());
    keys_.erase(id);
    const auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    if (it->second.intervalSeconds > 0) {
      // Counted from this pass, not from the missed due time: a 1 s timer held up for 5 s runs
      // once and then again 1 s later, with no catching up. It is queued before the task runs so
      // that the task can cancel it.
      const Key key{now + it->second.intervalSeconds, nextSequence_++};
      queue_.emplace(key, id);
      keys_.emplace(id, key);
      Task task = it->second.task;  // the task may cancel its own timer
      task();
    } else {
      // Taken out and erased first, so cancelling its own ID inside the task does nothing.
      Task task = std::move(it->second.task);
      timers_.erase(it);
      task();
    }
  }
}

void PollLoop::runFinishedWork() {
  char buffer[64];
  // Drained before the list is taken. Draining afterwards could swallow the byte of a result added
  // in between, which would then wait for some later wake-up.
  while (::read(wakeRead_, buffer, sizeof buffer) > 0) {
  }
  std::vector<Task> finished;
  {
    const std::lock_guard lock(finishedMutex_);
    // Swapped out so the tasks run without the lock; workers can hand over more results meanwhile,
    // to be run in a later round.
    finished.swap(finished_);
  }
  for (Task& task : finished) task();
}

}  // namespace voltaro::probe
