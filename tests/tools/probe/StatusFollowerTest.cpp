/*
 * Checks when a follower prints: once on start, then after changed() but at most once a second,
 * and once more just after the time its last print named as stale. The print callback notes the
 * loop time and returns that stale time, or nothing if no wake is needed. Everything runs on a
 * manual loop, so pendingTasks() can show that an idle follower leaves nothing scheduled.
 */
#include <gtest/gtest.h>

#include "testing/ManualLoop.h"
#include "tools/probe/StatusFollower.h"

namespace voltaro::probe {
namespace {

constexpr AbsoluteTime kStart = 1000;

class StatusFollowerTest : public ::testing::Test {
 protected:
  // Relative times of the prints so far.
  std::vector<double> prints;
  // Read at each print, so setting it between prints decides what the next one returns.
  std::optional<AbsoluteTime> staleAt;
  // Declared before the follower, which uses it and must be destroyed first.
  ManualLoop loop{kStart};
  StatusFollower follower{loop, [this] {
                            prints.push_back(loop.now() - kStart);
                            return staleAt;
                          }};

  void changeAt(double seconds) {
    // Turns an offset from the start into a step from the current time, so calls must come in
    // rising order.
    loop.advance(kStart + seconds - loop.now());
    follower.changed();
  }
};

TEST_F(StatusFollowerTest, AtMostOnePrintASecond) {
  struct Case {
    const char* name;
    std::vector<double> changes;
    std::vector<double> expected;  // including the first print at 0
  };
  // With changes at 5, 5.5 and 6, the first prints at once and the second schedules a print for 6.
  // That one runs inside the advance to 6, before changed() is called there, so the third change
  // has to wait until 7.
  const Case cases[] = {
      {"nothing changes: one print", {}, {0}},
      {"a change right after the start waits for the second", {0.2}, {0, 1}},
      {"two rewrites within a second: leading and trailing print", {5, 5.4}, {0, 5, 6}},
      {"a burst of events is one trailing print", {5, 5.1, 5.2, 5.3, 5.9}, {0, 5, 6}},
      {"exactly a second apart: both at once", {5, 6}, {0, 5, 6}},
      {"a change while the trailing one is due joins it", {5, 5.5, 5.99}, {0, 5, 6}},
      {"a change just after the trailing print waits again", {5, 5.5, 6}, {0, 5, 6, 7}},
      {"after the trailing print the next waits a second again", {5, 5.5, 6.5}, {0, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prints.clear();
    // Each case has its own loop and follower, so no earlier print delays it; the fixture's
    // follower is never started here.
    ManualLoop caseLoop(kStart);
    StatusFollower caseFollower(caseLoop, [&] {
      prints.push_back(caseLoop.now() - kStart);
      return std::optional<AbsoluteTime>();
    });
    caseFollower.start();
    for (const double at : c.changes) {
      caseLoop.advance(kStart + at - caseLoop.now());
      caseFollower.changed();
    }
    caseLoop.advance(60);
    EXPECT_EQ(prints, c.expected);
    EXPECT_EQ(caseLoop.pendingTasks(), 0u);  // idle: nothing scheduled
  }
}

TEST_F(StatusFollowerTest, WakesOnceWhenARowTurnsStale) {
  staleAt = kStart + 900;
  follower.start();
  EXPECT_EQ(loop.pendingTasks(), 1u);
  staleAt.reset();  // after that print nothing turns stale any more
  // Reaches the stale time exactly, and nothing prints yet: the wake lies slightly beyond it, by
  // no more than the 0.01 s added next.
  loop.advance(900);
  EXPECT_EQ(prints, (std::vector<double>{0}));
  loop.advance(0.01);
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_NEAR(prints[1], 900, 0.01);
  loop.advance(3600);
  EXPECT_EQ(prints.size(), 2u);
  EXPECT_EQ(loop.pendingTasks(), 0u);
}

TEST_F(StatusFollowerTest, APrintReplacesTheStaleWake) {
  staleAt = kStart + 900;
  follower.start();
  staleAt = kStart + 2000;
  // The last print was 10 s ago, so this one is immediate. Its new stale time replaces the wake
  // for 900, which the advance to 1010 then passes in silence.
  changeAt(10);  // printed now; the wake moves to 2000
  loop.advance(1000);
  EXPECT_EQ(prints, (std::vector<double>{0, 10}));
  staleAt.reset();
  loop.advance(1000);
  EXPECT_EQ(prints.size(), 3u);
  EXPECT_NEAR(prints.back(), 2000, 0.01);  // not at 900
  EXPECT_EQ(loop.pendingTasks(), 0u);
}

TEST_F(StatusFollowerTest, NothingRunsAfterTheFollowerIsGone) {
  auto shortLived = std::make_unique<StatusFollower>(loop, [this] {
    prints.push_back(loop.now() - kStart);
    return std::optional<AbsoluteTime>(kStart + 100);
  });
  shortLived->start();
  loop.advance(0.5);
  shortLived->changed();  // due at 1
  shortLived.reset();
  // Moves to 200.5, past both the print due at 1 and the stale time at 100, and neither may call
  // into the destroyed follower.
  loop.advance(200);
  EXPECT_EQ(prints, (std::vector<double>{0}));
  EXPECT_EQ(loop.pendingTasks(), 0u);
}

}  // namespace
}  // namespace voltaro::probe
