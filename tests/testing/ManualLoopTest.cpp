#include "testing/ManualLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltaro {
namespace {

TEST(ManualLoopTest, RunsTasksInDueOrderThenPostingOrderAtTheirOwnTime) {
  ManualLoop loop(100);
  std::vector<std::string> ran;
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
  loop.cancel(task);   // twice: ignored
  loop.cancel(12345);  // unknown: ignored
  loop.advance(10);
  EXPECT_EQ(runs, 0);
}

TEST(ManualLoopTest, RepeatingTimerFirstFiresOneIntervalAfterCreation) {
  ManualLoop loop;
  std::vector<double> firings;
  MainLoop::TaskId timer = 0;
  timer = loop.repeat(300, [&] {
    firings.push_back(loop.now());
    if (firings.size() == 3) loop.cancel(timer);  // a timer may cancel itself
  });
  loop.advance(299);
  EXPECT_TRUE(firings.empty());
  loop.advance(10000);
  EXPECT_EQ(firings, (std::vector<double>{300, 600, 900}));
}

TEST(ManualLoopTest, TasksPostedForNowByARunningTaskRunInTheSameAdvance) {
  ManualLoop loop;
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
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

TEST(LifetimeTest, GuardedCallbackDoesNothingOnceTheOwnerIsGone) {
  ManualLoop loop;
  int runs = 0;
  {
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
