#include "base/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace voltaro {

WorkerPool::WorkerPool(std::size_t maxThreads, double idleSeconds)
    : maxThreads_(std::max<std::size_t>(maxThreads, 1)), idleSeconds_(std::max(idleSeconds, 0.0)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  // Threads finish the queue first; each moves itself to finished_ as it ends.
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return threads_.empty() || !finished_.empty(); });
    std::vector<std::thread> done = std::move(finished_);
    finished_.clear();
    const bool allEnded = threads_.empty();
    lock.unlock();
    for (auto& thread : done) thread.join();
    if (allEnded) return;
  }
}

void WorkerPool::submit(Job job) {
  joinFinished();
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (idle_ >= jobs_.size() || threads_.size() >= maxThreads_) {
    wake_.notify_all();  // one condition serves several waits: wake them all
    return;
  }
  const std::size_t index = nextIndex_++;
  threads_.emplace(index, std::thread([this, index] { work(index); }));
}

void WorkerPool::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

std::size_t WorkerPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void WorkerPool::joinFinished() {
  std::vector<std::thread> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(finished_);
    finished_.clear();
  }
  for (auto& thread : done) thread.join();
}

void WorkerPool::work(std::size_t index) {
  const auto linger = std::chrono::duration<double>(idleSeconds_);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty() && !stopping_) {
      ++idle_;
      const bool woken = wake_.wait_for(lock, linger, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!woken) break;
    }
    if (jobs_.empty()) break;  // stopping with nothing left
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    job();
    job = nullptr;  // release what it holds off the lock
    lock.lock();
    --running_;
    if (jobs_.empty() && running_ == 0) wake_.notify_all();
  }
  // The thread object moves to finished_ to be joined by the next submit or
  // the destructor; a thread cannot join itself.
  const auto self = threads_.find(index);
  finished_.push_back(std::move(self->second));
  threads_.erase(self);
  wake_.notify_all();
}

}  // namespace voltaro
