/*
 * Pins down how a hand-driven main loop behaves: posted tasks, repeating timers, background
 * results and descriptor watches stay queued until advance() or runUntilIdle() is called. The
 * callbacks append to locals captured by reference, and each test then compares what ran, in which
 * order and at what loop time. Time is virtual, so long waits cost nothing; the pipe test alone
 * uses real descriptors. The last test sends callbacks wrapped by a Lifetime through the same
 * loop.
 */
#include "testing/ManualLoop.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltaro {
namespace {

TEST(ManualLoopTest, RunsTasksInDueOrderThenPostingOrderAtTheirOwnTime) {
  ManualLoop loop(100);
  std::vector<std::string> ran;
  // Inside a task now() is the task's own due time, not the end of the advance: the advance below
  // ends at 104.9, yet the task posted with delay 2 reads 102.
  loop.post([&] { ran.push_back("b@5:" + std::to_string(loop.now())); }, 5);
  loop.post([&] { ran.push_back("a@2:" + std::to_string(loop.now())); }, 2);
  loop.post([&] { ran.push_back("c@5:" + std::to_string(loop.now())); }, 5);
  loop.post([&] { ran.push_back("now"); });
  EXPECT_TRUE(ran.empty()) << "posting never runs inside the call";

  loop.advance(4.9);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "a@2:102.000000"}));
  loop.advance(0.1);
  EXPECT_EQ(ran.size(), 4u);
  EXPECT_EQ(ran[2], "b@5:105.000000");
  EXPECT_EQ(ran[3], "c@5:105.000000");
  EXPECT_DOUBLE_EQ(loop.now(), 105);
}

TEST(ManualLoopTest, CancelledTasksAndTimersNeverRun) {
  ManualLoop loop;
  int runs = 0;
  const auto task = loop.post([&] { ++runs; }, 1);
  const auto timer = loop.repeat(1, [&] { ++runs; });
  loop.cancel(task);
  loop.cancel(timer);
  // Ids stay harmless after use, so owners may cancel without tracking whether a task is still
  // queued.
  loop.cancel(task);   // twice: ignored
  loop.cancel(12345);  // unknown: ignored
  loop.advance(10);
  EXPECT_EQ(runs, 0);
}

TEST(ManualLoopTest, RepeatingTimerFirstFiresOneIntervalAfterCreation) {
  ManualLoop loop;
  std::vector<double> firings;
  // Declared before repeat() so that the callback can capture it by reference; it holds the real
  // id by the first firing, because repeat() runs nothing itself.
  MainLoop::TaskId timer = 0;
  timer = loop.repeat(300, [&] {
    firings.push_back(loop.now());
    if (firings.size() == 3) loop.cancel(timer);  // a timer may cancel itself
  });
  loop.advance(299);
  EXPECT_TRUE(firings.empty());
  // One long advance fires every interval it crosses, each at its own time. It ends at 10299,
  // which would give 34 firings, but the cancel inside the third stops the timer at 900.
  loop.advance(10000);
  EXPECT_EQ(firings, (std::vector<double>{300, 600, 900}));
}

TEST(ManualLoopTest, TasksPostedForNowByARunningTaskRunInTheSameAdvance) {
  ManualLoop loop;
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    // Due at the same time as the task below but posted later, while the first task runs, so it
    // comes third.
    loop.post([&] { order.push_back(3); });
    loop.post([&] { order.push_back(4); }, 1);  // beyond this advance
  });
  loop.post([&] { order.push_back(2); });
  loop.runUntilIdle();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ManualLoopTest, BackgroundResultArrivesOnTheLoopAndCanBeHeld) {
  ManualLoop loop;
  std::optional<int> result;
  // Held work counts as pending and its result stays away even though the loop advances; releasing
  // it just makes it eligible for the next run.
  loop.holdBackgroundWork(true);
  loop.runInBackground<int>([] { return 42; }, [&](int value) { result = value; });
  loop.advance(5);
  EXPECT_FALSE(result);
  EXPECT_EQ(loop.pendingBackgroundWork(), 1u);

  loop.holdBackgroundWork(false);
  EXPECT_FALSE(result) << "nothing runs until the loop is advanced";
  loop.runUntilIdle();
  EXPECT_EQ(result, 42);
}

TEST(ManualLoopTest, MarkedDescriptorIsDeliveredOnceOnTheNextRunBeforeDueTasks) {
  ManualLoop loop;
  std::vector<std::string> ran;
  const auto watch = loop.watchReadable(7, [&] { ran.push_back("fd7"); });
  loop.watchReadable(8, [&] { ran.push_back("fd8"); });
  loop.post([&] { ran.push_back("task"); });
  // Deliveries follow the order of marking, not of watching: 8 is marked first, so it precedes 7.
  // Both come before the task, although that was posted before the marks.
  loop.markReadable(8);
  loop.markReadable(7);
  loop.markReadable(9);  // not watched: ignored
  EXPECT_TRUE(ran.empty()) << "marking never runs inside the call";
  loop.runUntilIdle();
  EXPECT_EQ(ran, (std::vector<std::string>{"fd8", "fd7", "task"}));

  loop.runUntilIdle();
  EXPECT_EQ(ran.size(), 3u) << "one mark, one delivery";

  // The mark is already pending when the watch goes, so cancel() has to drop it as well.
  loop.markReadable(7);
  loop.cancel(watch);
  loop.runUntilIdle();
  EXPECT_EQ(ran.size(), 3u) << "a cancelled watch hears nothing already marked";
  EXPECT_FALSE(loop.isWatched(7));
  EXPECT_TRUE(loop.isWatched(8));
}

TEST(ManualLoopTest, WatchMayCancelItselfAndAReplacementKeepsItsDescriptor) {
  ManualLoop loop;
  int first = 0;
  int second = 0;
  MainLoop::TaskId watch = 0;
  watch = loop.watchReadable(5, [&] {
    ++first;
    loop.cancel(watch);
  });
  // The first delivery cancels the watch, so even two marks may give one call.
  loop.markReadable(5);
  loop.markReadable(5);
  loop.runUntilIdle();
  EXPECT_EQ(first, 1);

  // Cancelling goes by id, not by descriptor. If it cleared whatever watches 6, the replacement
  // would be lost and second would stay 0.
  const auto old = loop.watchReadable(6, [] {});
  loop.watchReadable(6, [&] { ++second; });
  loop.cancel(old);  // replaced first, then the old one cancelled
  loop.markReadable(6);
  loop.runUntilIdle();
  EXPECT_EQ(second, 1);
}

TEST(ManualLoopTest, MarkReadyDescriptorsFindsRealPipesWithData) {
  int quiet[2];
  int busy[2];
  ASSERT_EQ(::pipe(quiet), 0);
  ASSERT_EQ(::pipe(busy), 0);
  ManualLoop loop;
  std::vector<std::string> read;
  loop.watchReadable(quiet[0], [&] { read.push_back("quiet"); });
  loop.watchReadable(busy[0], [&] {
    char byte = 0;
    // Takes the byte out of the pipe; left there, it would make the later check count this
    // descriptor again.
    ASSERT_EQ(::read(busy[0], &byte, 1), 1);
    read.push_back(std::string(1, byte));
  });
  EXPECT_EQ(loop.markReadyDescriptors(), 0u);
  ASSERT_EQ(::write(busy[1], "x", 1), 1);
  EXPECT_EQ(loop.markReadyDescriptors(), 1u);
  loop.runUntilIdle();
  EXPECT_EQ(read, (std::vector<std::string>{"x"}));
  EXPECT_EQ(loop.markReadyDescriptors(), 0u) << "drained";

  ::close(busy[1]);  // end of file reads as readable
  // The count is 1, not 2, because the write end of the quiet pipe is still open and that pipe is
  // empty.
  EXPECT_EQ(loop.markReadyDescriptors(), 1u);
  // busy[1] is left out since it is closed already; a second close could hit a reused descriptor
  // number.
  for (int fd : {quiet[0], quiet[1], busy[0]}) ::close(fd);
}

TEST(LifetimeTest, GuardedCallbackDoesNothingOnceTheOwnerIsGone) {
  ManualLoop loop;
  int runs = 0;
  {
    // The block ends the lifetime while the loop still holds the task due at 1. That task comes
    // due in the later advance, but its guard skips the body, so just the immediate one counts.
    Lifetime lifetime;
    loop.post(lifetime.guard([&] { ++runs; }), 1);
    loop.post(lifetime.guard([&] { ++runs; }));
    loop.runUntilIdle();
  }
  loop.advance(2);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace voltaro
