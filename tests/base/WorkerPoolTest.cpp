/*
 * Checks the worker pool's thread limit, its idle timeout, its waiting for nested work and its
 * finishing of queued jobs on destruction. Jobs block at a Gate, so a test can count how many run
 * at once without relying on sleeps.
 */
#include "base/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace voltaro {
namespace {

using namespace std::chrono_literals;

// A gate jobs wait at until the test opens it.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    // The test and the jobs wait on the same condition variable, so notify_all is needed to be
    // sure of reaching the test.
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Whether `count` jobs are waiting within a bounded time.
  bool waitForWaiting(int count) {
    std::unique_lock lock(mutex_);
    // The limit turns a pool that starts too few jobs into a failed check instead of a hang.
    return changed_.wait_for(lock, 5s, [&] { return waiting_ >= count; });
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Counts arrivals and never goes down, even after the gate has opened.
  int waiting_ = 0;
  bool open_ = false;
};

TEST(WorkerPoolTest, RunsAtMostMaxThreadsAtOnceAndFinishesEveryJobBeforeItGoes) {
  // These four are declared outside the pool's block because the jobs use them by reference until
  // the pool's destructor is done.
  Gate gate;
  std::atomic<int> done = 0;
  std::mutex idsMutex;
  std::set<std::thread::id> ids;
  {
    WorkerPool pool(2, 60);
    for (int i = 0; i < 5; ++i) {
      pool.submit([&] {
        {
          std::lock_guard lock(idsMutex);
          ids.insert(std::this_thread::get_id());
        }
        gate.wait();
        ++done;
      });
    }
    ASSERT_TRUE(gate.waitForWaiting(2));
    EXPECT_EQ(pool.threadCount(), 2u);
    EXPECT_EQ(gate.waiting(), 2) << "the other three wait for a free worker";
    gate.open();
  }  // the destructor runs the queue to the end
  EXPECT_EQ(done, 5);
  // Each of the two workers held one job at the closed gate, so both must have left their id.
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_FALSE(ids.contains(std::this_thread::get_id()));
}

TEST(WorkerPoolTest, IdleThreadsEndAndNewWorkStartsOneAgain) {
  WorkerPool pool(2, 0.01);
  std::atomic<int> done = 0;
  pool.submit([&] { ++done; });
  // The thread ends at a moment the test can't know, so it polls, for five seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (pool.threadCount() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(pool.threadCount(), 0u) << "an idle pool keeps no thread";
  EXPECT_EQ(done, 1);

  Gate gate;
  pool.submit([&] { gate.wait(); });
  EXPECT_TRUE(gate.waitForWaiting(1)) << "work after the pool went idle still runs";
  gate.open();
}

TEST(WorkerPoolTest, WaitUntilIdleCoversWorkThatJobsSubmit) {
  std::atomic<int> done = 0;
  WorkerPool pool(2, 60);
  pool.submit([&] {
    pool.submit([&] {
      std::this_thread::yield();
      ++done;
    });
    ++done;
  });
  // The inner job is submitted while the outer one still runs, so the pool is never idle between
  // the two.
  pool.waitUntilIdle();
  EXPECT_EQ(done, 2);
  EXPECT_EQ(pool.threadCount(), 2u) << "threads linger for the next work";
}

}  // namespace
}  // namespace voltaro
