/*
 * Drives a QtMainLoop with real timers, a worker thread and pipes, pumping the Qt event loop by
 * hand because no exec() is running. The tests register callbacks that write to local variables,
 * pump until a condition holds or a time limit passes, and then check those variables.
 */
#include "linux/coordinator/QtMainLoop.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <thread>

namespace voltaro {
namespace {

// Runs the Qt event loop until `done` or a bounded time has passed.
class QtMainLoopTest : public ::testing::Test {
 protected:
  // QCoreApplication keeps references to argc and argv, so both are static. An instance that
  // already exists is reused, and the one made here is not deleted at the end of the suite.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
  // `done` is tested before each pass, so a condition that already holds returns at once. Reaching
  // the limit is not reported, so callers must check the outcome themselves.
  void runUntil(const std::function<bool()>& done, int limitMilliseconds = 5000) {
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(limitMilliseconds);
    while (!done() && limit.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  QtMainLoop loop;
};

TEST_F(QtMainLoopTest, PostedTasksRunLaterInDueOrder) {
  std::vector<int> order;
  // Posted first but due 50 ms later, so it has to run last; the two tasks without a delay keep
  // the order they were posted in.
  loop.post([&] { order.push_back(3); }, 0.05);
  loop.post([&] { order.push_back(1); });
  loop.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());  // never inside the call
  runUntil([&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(QtMainLoopTest, CancelAndRepeat) {
  int cancelled = 0;
  int ticks = 0;
  const auto id = loop.post([&] { ++cancelled; }, 0.01);
  loop.cancel(id);
  loop.cancel(id);  // twice is harmless
  // Declared before the call because the callback captures it by reference and reads the id at its
  // third tick, when the assignment has long been made.
  MainLoop::TaskId timer = 0;
  timer = loop.repeat(0.01, [&] {
    if (++ticks == 3) loop.cancel(timer);
  });
  const AbsoluteTime started = loop.now();
  // 150 ms leaves room for far more than three ticks of 10 ms, so a count of exactly 3 shows that
  // cancelling from inside the callback works.
  runUntil([&] { return false; }, 150);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(ticks, 3);
  EXPECT_GE(loop.now() - started, 0.1);
}

TEST_F(QtMainLoopTest, BackgroundWorkReturnsToTheMainThread) {
  const auto mainThread = std::this_thread::get_id();
  std::thread::id workThread;
  std::optional<int> result;
  loop.runInBackground<int>(
      [&] {
        workThread = std::this_thread::get_id();
        return 42;
      },
      [&](int value) {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        result = value;
      });
  runUntil([&] { return result.has_value(); });
  EXPECT_EQ(result, 42);
  EXPECT_NE(workThread, mainThread);
}

TEST_F(QtMainLoopTest, WatchedPipeIsDeliveredUntilDrainedAndStopsWhenCancelled) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  std::string received;
  int calls = 0;
  const auto watch = loop.watchReadable(pipe[0], [&] {
    ++calls;
    char byte = 0;
    if (::read(pipe[0], &byte, 1) == 1) received.push_back(byte);  // one byte a call: level-triggered
  });
  runUntil([] { return false; }, 30);
  EXPECT_EQ(calls, 0) << "an empty pipe is not readable";

  ASSERT_EQ(::write(pipe[1], "ab", 2), 2);
  runUntil([&] { return received.size() == 2; });
  EXPECT_EQ(received, "ab");

  loop.cancel(watch);
  // This byte stays unread in the pipe, so a watch that was still active would raise the count
  // during the next 50 ms.
  ASSERT_EQ(::write(pipe[1], "c", 1), 1);
  const int callsBefore = calls;
  runUntil([] { return false; }, 50);
  EXPECT_EQ(calls, callsBefore);
  ::close(pipe[0]);
  ::close(pipe[1]);
}

TEST_F(QtMainLoopTest, WatchMayCancelItselfOnHangUp) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  int calls = 0;
  MainLoop::TaskId watch = 0;
  watch = loop.watchReadable(pipe[0], [&] {
    ++calls;
    loop.cancel(watch);
    ::close(pipe[0]);  // closing right after the cancel is allowed
  });
  ::close(pipe[1]);
  runUntil([&] { return calls > 0; });
  // Pumps on after the first call so that a second one, after the watch cancelled itself, would be
  // counted.
  runUntil([] { return false; }, 30);
  EXPECT_EQ(calls, 1);
}

TEST_F(QtMainLoopTest, ResultsForAGoneLoopAreDropped) {
  bool delivered = false;
  {
    // Destroyed right after handing over the work, so the handler must not run even though the
    // outer event loop is pumped for 200 ms afterwards.
    QtMainLoop shortLived;
    shortLived.runInBackground<int>([] { return 1; }, [&](int) { delivered = true; });
  }
  runUntil([&] { return delivered; }, 200);
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace voltaro
