#include "tools/hub-loopback/ThreadLoop.h"

#include <chrono>
#include <thread>

namespace voltaro {

ThreadLoop::~ThreadLoop() {
  std::unique_lock lock(mutex_);
  stopped_ = true;
  wake_.wait(lock, [this] { return working_ == 0; });
}

AbsoluteTime ThreadLoop::now() const { return wallClockNow(); }

ThreadLoop::TaskId ThreadLoop::schedule(Task task, double delaySeconds, double repeatInterval) {
  std::lock_guard lock(mutex_);
  const TaskId id = next_++;
  tasks_[id] = Entry{std::move(task), repeatInterval};
  queue_[{now() + std::max(0.0, delaySeconds), id}] = id;
  wake_.notify_all();
  return id;
}

ThreadLoop::TaskId ThreadLoop::post(Task task, double delaySeconds) {
  return schedule(std::move(task), delaySeconds, 0);
}

ThreadLoop::TaskId ThreadLoop::repeat(double intervalSeconds, Task task) {
  return schedule(std::move(task), intervalSeconds, intervalSeconds);
}

void ThreadLoop::cancel(TaskId id) {
  std::lock_guard lock(mutex_);
  tasks_.erase(id);  // its queue entry is skipped when it comes up
}

void ThreadLoop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  wake_.notify_all();
}

void ThreadLoop::runInBackgroundImpl(std::function<Task()> work) {
  {
    std::lock_guard lock(mutex_);
    ++working_;
  }
  std::thread([this, work = std::move(work)] {
    post(work());
    std::lock_guard lock(mutex_);
    --working_;
    wake_.notify_all();
  }).detach();
}

void ThreadLoop::run() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto first = queue_.begin();
    const AbsoluteTime due = std::get<0>(first->first);
    if (due > now()) {
      wake_.wait_for(lock, std::chrono::duration<double>(due - now()));
      continue;
    }
    const TaskId id = first->second;
    queue_.erase(first);
    const auto entry = tasks_.find(id);
    if (entry == tasks_.end()) continue;
    Task task = entry->second.task;
    if (entry->second.repeatInterval > 0) {
      queue_[{due + entry->second.repeatInterval, next_++}] = id;
    } else {
      tasks_.erase(entry);
    }
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace voltaro
