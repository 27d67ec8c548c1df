/*
 * Runs timed tasks and descriptor watches one at a time on the thread that calls run(). queue_
 * orders due times while tasks_ holds the work, so cancelling erases the task and leaves a stale
 * queue entry to be skipped. Other threads change this state under mutex_ and then write to the
 * eventfd, which ends a poll in progress. The mutex is released around each task, so tasks may
 * call back into the loop.
 */
#include "tools/hub-loopback/ThreadLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace voltaro {

ThreadLoop::ThreadLoop() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbsoluteTime ThreadLoop::now() const { return wallClockNow(); }

void ThreadLoop::wakeUp() {
  const std::uint64_t one = 1;
  // The result is ignored because a write fails only when the counter is full, and then the
  // descriptor is readable already.
  [[maybe_unused]] const auto written = ::write(wakeFd_.get(), &one, sizeof one);
}

ThreadLoop::TaskId ThreadLoop::schedule(Task task, double delaySeconds, double repeatInterval) {
  TaskId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_++;
    tasks_[id] = Entry{std::move(task), repeatInterval};
    // The id in the key keeps tasks with equal due times apart and in the order they were
    // scheduled.
    queue_[{now() + std::max(0.0, delaySeconds), id}] = id;
  }
  wakeUp();
  return id;
}

ThreadLoop::TaskId ThreadLoop::post(Task task, double delaySeconds) {
  return schedule(std::move(task), delaySeconds, 0);
}

ThreadLoop::TaskId ThreadLoop::repeat(double intervalSeconds, Task task) {
  // An interval of 0 would mark the task as one-shot, hence the floor of one millisecond.
  return schedule(std::move(task), intervalSeconds, std::max(intervalSeconds, 1e-3));
}

ThreadLoop::TaskId ThreadLoop::watchReadable(int fd, Task task) {
  std::lock_guard lock(mutex_);
  const TaskId id = next_++;
  watches_[id] = Watch{fd, std::move(task)};
  return id;
}

void ThreadLoop::cancel(TaskId id) {
  std::lock_guard lock(mutex_);
  tasks_.erase(id);  // its queue entry is skipped when it comes up
  watches_.erase(id);
}

void ThreadLoop::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wakeUp();
}

void ThreadLoop::runInBackgroundImpl(std::function<Task()> work) {
  // work() runs on a worker; the task it returns is posted and runs on the loop's thread.
  workers_.submit([this, work = std::move(work)] { post(work()); });
}

bool ThreadLoop::runDueTask(std::unique_lock<std::mutex>& lock) {
  while (!queue_.empty()) {
    const auto first = queue_.begin();
    const AbsoluteTime due = std::get<0>(first->first);
    if (due > now()) return false;
    const TaskId id = first->second;
    queue_.erase(first);
    const auto entry = tasks_.find(id);
    if (entry == tasks_.end()) continue;  // cancelled
    // Copied because the task may cancel itself and erase its entry while it runs.
    Task task = entry->second.task;
    if (entry->second.repeatInterval > 0) {
      // Counted from the due time, so lateness does not add up: due at 100 with interval 300 gives
      // 400, even if it ran at 100.2.
      queue_[{due + entry->second.repeatInterval, next_++}] = id;
    } else {
      tasks_.erase(entry);
    }
    lock.unlock();
    task();
    lock.lock();
    return true;
  }
  return false;
}

void ThreadLoop::waitForDescriptors(std::unique_lock<std::mutex>& lock) {
  std::vector<pollfd> fds{pollfd{wakeFd_.get(), POLLIN, 0}};
  std::vector<TaskId> ids{0};
  for (const auto& [id, watch] : watches_) {
    fds.push_back(pollfd{watch.fd, POLLIN, 0});
    ids.push_back(id);
  }
  int timeout = -1;
  if (!queue_.empty()) {
    // Rounded up so poll does not return just before the task is due: 0.4 ms waits 1 ms.
    const double ms = std::ceil((std::get<0>(queue_.begin()->first) - now()) * 1000);
    timeout = static_cast<int>(std::clamp(ms, 0.0, double(std::numeric_limits<int>::max())));
  }
  // A post between this unlock and poll is not lost, since the eventfd is then already readable.
  lock.unlock();
  const int ready = ::poll(fds.data(), fds.size(), timeout);
  if (ready > 0 && fds[0].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd_.get(), &count, sizeof count);
  }
  for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    Task task;
    {
      std::lock_guard relock(mutex_);
      const auto watch = watches_.find(ids[i]);
      if (watch == watches_.end() || stopped_) continue;  // cancelled by an earlier task
      task = watch->second.task;
    }
    task();
  }
  lock.lock();
}

void ThreadLoop::run() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    // Due tasks go first, one per pass, so stopped_ is checked between them.
    if (runDueTask(lock)) continue;
    waitForDescriptors(lock);
  }
}

}  // namespace voltaro
