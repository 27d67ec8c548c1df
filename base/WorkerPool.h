#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace voltaro {

// A few threads for work that truly blocks (running a tool, a privileged
// call). Threads start on demand, at most `maxThreads`, and end after
// `idleSeconds` without work, so an idle process keeps none. Jobs start in
// submission order. The destructor lets queued and running jobs finish.
// submit may be called from any thread, also from a job.
class WorkerPool {
 public:
  using Job = std::function<void()>;

  explicit WorkerPool(std::size_t maxThreads = 2, double idleSeconds = 5);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(Job job);

  // Blocks until every job submitted so far, and any job those submit, has
  // finished: for shutting down before what the jobs refer to goes.
  void waitUntilIdle();

  // Threads alive now (running a job or lingering before they end).
  std::size_t threadCount() const;

 private:
  void work(std::size_t index);
  void joinFinished();  // with mutex_ not held

  const std::size_t maxThreads_;
  const double idleSeconds_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::map<std::size_t, std::thread> threads_;
  std::vector<std::thread> finished_;  // ended, still to be joined
  std::size_t idle_ = 0;               // threads waiting for a job
  std::size_t running_ = 0;            // jobs running now
  std::size_t nextIndex_ = 0;
  bool stopping_ = false;
};

}  // namespace voltaro
