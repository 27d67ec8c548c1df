// The reader with real child processes: recorded tools, a failing tool, and
// tools that hang or flood past the limit.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "accessories/MacAccessories.h"
#include "linux/accessories/AccessoryToolRunner.h"
#include "linux/process/PosixProcessRunner.h"
#include "testing/MemoryLogSink.h"

namespace voltaro {
namespace {

using Clock = std::chrono::steady_clock;

// A main loop on the test's thread whose background work runs on real threads.
class ThreadedLoop final : public MainLoop {
 public:
  // Workers post into this object, so they must finish before its mutex and queue are destroyed.
  // Tasks still queued are dropped unrun.
  ~ThreadedLoop() override {
    for (auto& thread : threads_) thread.join();
  }
  // Seconds on the steady clock, good for measuring intervals but unrelated to calendar time.
  AbsoluteTime now() const override {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  }
  TaskId post(Task task, double delaySeconds) override {
    // Called from the test's thread and from workers; the lock guards the queue and lastId_ alike.
    std::lock_guard lock(mutex_);
    tasks_.push_back({Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(delaySeconds)),
                      std::move(task)});
    ready_.notify_all();
    return ++lastId_;
  }
  TaskId repeat(double, Task) override { return 0; }
  TaskId watchReadable(int, Task) override {
    ADD_FAILURE() << "the reader watches no descriptor";
    return 0;
  }
  void cancel(TaskId) override {}

  // Runs due tasks until `done` holds or `limit` passes; whether `done` held.
  bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        // The wait has no condition: it ends on a post or after 20 ms, which bounds how late a
        // delayed task or a change in `done` is noticed.
        ready_.wait_for(lock, std::chrono::milliseconds(20));
        // Takes the first due task in posting order and passes over those still waiting for their
        // time. One task per round means `done` is tested between tasks.
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
          if (it->due <= Clock::now()) {
            task = std::move(it->task);
            tasks_.erase(it);
            break;
          }
        }
      }
      // Runs after the lock is released, because a task may call post, which takes the same
      // non-recursive mutex.
      if (task) task();
    }
    return done();
  }

 protected:
  void runInBackgroundImpl(std::function<Task()> work) override {
    // The work runs on its own thread, and the task it returns is posted back to run on the test's
    // thread, inside runUntil.
    threads_.emplace_back([this, work = std::move(work)] { post(work(), 0); });
  }

 private:
  struct Pending {
    Clock::time_point due;
    Task task;
  };
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Pending> tasks_;
  std::vector<std::thread> threads_;
  TaskId lastId_ = 0;
};

std::filesystem::path fixtureTools(const std::string& name) {
  const char* root = std::getenv("VOLTARO_SOURCE_DIR");
  // Without the variable the fixtures are looked up from the current directory, which then has to
  // be the source root.
  return std::filesystem::path(root ? root : ".") / "tests/linux/accessories/fixtures" / name;
}

std::size_t openFileDescriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted as well, equally in each call, so comparing two
  // counts stays exact.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Processes whose command line holds `marker` (the stuck tool's helper).
std::size_t processesWith(const std::string& marker) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    // Entries that aren't processes have no cmdline, and a process may end between listing and
    // opening; both are skipped.
    if (fd < 0) continue;
    std::string cmdline;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) cmdline.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    if (cmdline.find(marker) != std::string::npos) ++count;
  }
  return count;
}

class MacAccessoriesProcessTest : public ::testing::Test {
 protected:
  // Starts a read with the tools in `folder` and runs the loop until it ends.
  MacAccessories::Result readWith(const std::string& folder, std::chrono::seconds limit = std::chrono::seconds(30)) {
    AccessoryToolRunner tools(processes_, fixtureTools(folder));
    MacAccessories reader(loop_, tools);
    std::optional<MacAccessories::Result> received;
    reader.read([&](MacAccessories::Result result) { received = std::move(result); });
    // The callback writes to a local and the reader uses local objects, so the loop has to deliver
    // the answer before this function returns.
    EXPECT_TRUE(loop_.runUntil([&] { return received.has_value(); }, limit));
    // Flattens two levels: no answer and a failed read both come back as nullopt. The expectation
    // above tells them apart.
    return received.value_or(std::nullopt);
  }

  // Declared before loop_ and so destroyed after it: the loop's destructor joins threads that may
  // still be using the process runner.
  PosixProcessRunner processes_;
  ThreadedLoop loop_;
  ScopedLogCapture log_;
};

TEST_F(MacAccessoriesProcessTest, ReadsRecordedToolOutputs) {
  const auto result = readWith("recorded");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->size(), 6u);
  EXPECT_EQ(result->at(1), (Accessory{"Jordan’s AirPods Pro", Accessory::Kind::headphones, std::nullopt, 80, 75, 43}));
  EXPECT_TRUE(log_.sink().messages("MacAccessories").empty());
}

TEST_F(MacAccessoriesProcessTest, AToolThatExitsNonZeroYieldsNothingAndItsErrorIsLogged) {
  EXPECT_EQ(readWith("failing"), std::nullopt);
  // The log names the Mac command although a fixture tool ran, because the executable is swapped
  // beneath the reader.
  EXPECT_EQ(log_.sink().messages("MacAccessories"),
            std::vector<std::string>{
                "Couldn't read the accessories with /usr/sbin/system_profiler: Bluetooth controller not responding"});
}

TEST_F(MacAccessoriesProcessTest, MissingToolsAreLogged) {
  EXPECT_EQ(readWith("absent"), std::nullopt);
  const auto messages = log_.sink().messages("MacAccessories");
  // Two messages: a missing profiler doesn't keep the reader from trying the power listing.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Couldn't run /usr/sbin/system_profiler: No such file or directory (" +
                             (fixtureTools("absent") / "voltaro-bt-profiler").string() + ")");
  // rfind from position 0 tests for a prefix.
  EXPECT_EQ(messages[1].rfind("Couldn't run /usr/bin/pmset: No such file or directory", 0), 0u);
}

TEST_F(MacAccessoriesProcessTest, HangingAndFloodingToolsAreStoppedWithoutLeaks) {
  const std::size_t descriptorsBefore = openFileDescriptors();
  const auto started = Clock::now();
  AccessoryToolRunner tools(processes_, fixtureTools("stuck"));
  MacAccessories reader(loop_, tools);
  std::optional<MacAccessories::Result> received;
  reader.read([&](MacAccessories::Result result) { received = std::move(result); });

  // The loop keeps serving while the profiler hangs.
  int ticks = 0;
  loop_.post([&] { ++ticks; }, 0.5);
  loop_.post([&] { ++ticks; }, 1.0);
  EXPECT_TRUE(loop_.runUntil([&] { return ticks == 2; }, std::chrono::seconds(5)));
  EXPECT_FALSE(received);

  // Waits longer than the 30 seconds allowed below, so a slow stop is reported by the elapsed time
  // and not as a missing answer.
  ASSERT_TRUE(loop_.runUntil([&] { return received.has_value(); }, std::chrono::seconds(40)));
  EXPECT_EQ(*received, std::nullopt);
  const auto elapsed = Clock::now() - started;
  EXPECT_GE(elapsed, std::chrono::seconds(10)) << "the profiler gets its full limit";
  EXPECT_LT(elapsed, std::chrono::seconds(30)) << "ten seconds each at most, plus the grace";
  // Arguments in cmdline are separated by NUL, so the length is given: 5 + 1 + 5 = 11. The literal
  // is split because "\045" would be read as one octal escape.
  EXPECT_EQ(processesWith(std::string("sleep\0" "45.25", 11)), 0u) << "the hanging helper ended too";
  EXPECT_EQ(openFileDescriptors(), descriptorsBefore);
}

}  // namespace
}  // namespace voltaro
