/*
 * Runs main-loop tasks on a virtual clock that jumps from one due time to the next instead of
 * waiting. Each timer has an entry in queue_, ordered by due time, in tasks_ and in keys_, which
 * leads from its id back to its queue place; the three must change together. runNextDue is the
 * single step: background work first, then one readable descriptor, else the earliest timer.
 * runUntilDelivered is the exception that waits in real time, for real descriptors.
 */
#include "testing/ManualLoop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace voltaro {

MainLoop::TaskId ManualLoop::post(Task task, double delaySeconds) {
  const TaskId id = nextSequence_++;
  // A negative delay counts as zero. The id in the key breaks ties, so tasks due at the same time
  // run in the order they were posted.
  const Key key{now_ + std::max(0.0, delaySeconds), id};
  tasks_[id] = Entry{std::move(task), 0};
  queue_[key] = id;
  keys_[id] = key;
  return id;
}

MainLoop::TaskId ManualLoop::repeat(double intervalSeconds, Task task) {
  const TaskId id = nextSequence_++;
  // A zero interval would spin forever in virtual time.
  const double interval = std::max(intervalSeconds, 1e-3);
  const Key key{now_ + interval, id};
  tasks_[id] = Entry{std::move(task), interval};
  queue_[key] = id;
  keys_[id] = key;
  return id;
}

MainLoop::TaskId ManualLoop::repeatCoarse(double intervalSeconds, Task task) {
  const TaskId id = repeat(intervalSeconds, std::move(task));
  coarse_.insert(id);
  return id;
}

std::optional<AbsoluteTime> ManualLoop::nextDueTime() const {
  if (queue_.empty()) return std::nullopt;
  return std::get<0>(queue_.begin()->first);
}

MainLoop::TaskId ManualLoop::watchReadable(int fd, Task task) {
  const TaskId id = nextSequence_++;
  watches_[id] = Watch{fd, std::move(task)};
  return id;
}

void ManualLoop::markReadable(int fd) {
  // Each mark stands for one run of the watch's task, so marking a descriptor twice runs it twice.
  if (isWatched(fd)) readable_.push_back(fd);
}

bool ManualLoop::isWatched(int fd) const {
  return std::any_of(watches_.begin(), watches_.end(), [fd](const auto& watch) { return watch.second.fd == fd; });
}

std::size_t ManualLoop::markReadyDescriptors() {
  std::vector<pollfd> fds;
  for (const auto& [id, watch] : watches_) fds.push_back(pollfd{watch.fd, POLLIN, 0});
  if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0) return 0;
  std::size_t marked = 0;
  for (const auto& entry : fds) {
    // poll also reports errors and hang-ups that were not asked for; these count as readable too.
    if (entry.revents == 0) continue;
    readable_.push_back(entry.fd);
    ++marked;
  }
  return marked;
}

bool ManualLoop::runUntilDelivered(const std::function<bool()>& done, int limitMilliseconds) {
  using Clock = std::chrono::steady_clock;
  // Real time, as virtual time does not move while a descriptor is awaited.
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMilliseconds);
  while (true) {
    markReadyDescriptors();
    runUntilIdle();
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Sleeps until a descriptor is ready or the time is up. After a timeout the loop goes round
    // once more, so `done` gets a last check.
    std::vector<pollfd> fds;
    for (const auto& [id, watch] : watches_) fds.push_back(pollfd{watch.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(left));
  }
}

bool ManualLoop::runNextReadable() {
  while (!readable_.empty()) {
    const int fd = readable_.front();
    readable_.pop_front();
    const auto watch = std::find_if(watches_.begin(), watches_.end(),
                                    [fd](const auto& entry) { return entry.second.fd == fd; });
    if (watch == watches_.end()) continue;  // cancelled since
    Task task = watch->second.task;  // copy: the task may cancel its watch
    task();
    return true;
  }
  return false;
}

void ManualLoop::cancel(TaskId id) {
  // Watches and timers draw their ids from one counter, so an id found here can't be a timer's as
  // well.
  if (watches_.erase(id) > 0) return;
  coarse_.erase(id);
  const auto key = keys_.find(id);
  if (key == keys_.end()) return;
  queue_.erase(key->second);
  keys_.erase(key);
  tasks_.erase(id);
}

void ManualLoop::runInBackgroundImpl(std::function<Task()> work) {
  background_.push_back(std::move(work));
}

void ManualLoop::runBackgroundWork() {
  // The work runs right here on the calling thread; only its result is queued, as an ordinary
  // task.
  while (!holdBackground_ && !background_.empty()) {
    auto work = std::move(background_.front());
    background_.pop_front();
    post(work());
  }
}

bool ManualLoop::runNextDue(AbsoluteTime until) {
  runBackgroundWork();
  if (runNextReadable()) return true;
  if (queue_.empty()) return false;
  const auto first = queue_.begin();
  const auto [due, sequence] = first->first;
  // A task due exactly at `until` still runs.
  if (due > until) return false;
  const TaskId id = first->second;
  queue_.erase(first);
  now_ = std::max(now_, due);

  auto entry = tasks_.find(id);
  Task task = entry->second.task;  // copy: the task may cancel itself
  if (entry->second.repeatInterval > 0) {
    // The next run counts from the due time, so intervals don't drift: due at 4 with interval 2
    // gives 6. The fresh sequence number puts it behind tasks already queued for that time, while
    // the id stays valid for cancel. Queued before the task runs, so that a task cancelling itself
    // removes this entry.
    const Key next{due + entry->second.repeatInterval, nextSequence_++};
    queue_[next] = id;
    keys_[id] = next;
  } else {
    tasks_.erase(entry);
    keys_.erase(id);
  }
  task();
  return true;
}

void ManualLoop::advance(double seconds) {
  const AbsoluteTime until = now_ + std::max(0.0, seconds);
  while (runNextDue(until)) {
  }
  // With a repeat every 2 seconds from 0, advancing by 5 runs it at 2 and 4, then leaves the clock
  // at 5.
  now_ = until;
}

}  // namespace voltaro

