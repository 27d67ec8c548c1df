/*
 * Checks when a request turns into a widget reload, on a clock that moves just when a test
 * advances it. A request is first held against the age of the last reload, then waits two seconds,
 * and requests made during that wait change nothing. The fake centre records each reload with its
 * widget kind and time, which is what the tests compare.
 */
#include "model/MacWidgetRefresher.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/ManualLoop.h"
#include "tests/support/FakeWidgetCenter.h"

namespace voltaro {
namespace {

using Reload = testing::FakeWidgetCenter::Reload;

class MacWidgetRefresherTest : public ::testing::Test {
 protected:
  // The loop comes first because the centre and the refresher are built from it; in reverse order
  // they are also destroyed before it.
  ManualLoop loop_{1000};
  testing::FakeWidgetCenter center_{loop_};
  MacWidgetRefresher refresher_{loop_, center_};

  // Brings the refresher to a reload `secondsAgo` before the loop's time.
  void reloadSecondsAgo(double secondsAgo) {
    // A minimum age of 0 lets this request through, and the two seconds make it fire. The record
    // is cleared at the end so that a test counts its own reloads from zero.
    refresher_.requestReload(0);
    loop_.advance(2);
    loop_.advance(secondsAgo);
    center_.reloads.clear();
  }
};

TEST_F(MacWidgetRefresherTest, ReloadsTheWidgetKindTwoSecondsAfterTheFirstOfABurst) {
  reloadSecondsAgo(700);
  // This is 1000 + 2 + 700 = 1702, so the reload is due at 1704. The second request at 1703 must
  // not push it back to 1705.
  const AbsoluteTime start = loop_.now();
  refresher_.requestReload(0);
  EXPECT_TRUE(refresher_.isReloadPending());
  loop_.advance(1);
  refresher_.requestReload(0);  // pending: ignored
  loop_.advance(0.99);
  EXPECT_TRUE(center_.reloads.empty());
  loop_.advance(0.01);
  EXPECT_EQ(center_.reloads, (std::vector<Reload>{{"VoltaroMacWidget", start + 2}}));
  EXPECT_FALSE(refresher_.isReloadPending());
  EXPECT_EQ(refresher_.lastReload(), start + 2);

  loop_.advance(0.5);
  refresher_.requestReload(600);  // the last reload is only 0.5 s old
  EXPECT_FALSE(refresher_.isReloadPending());
  loop_.advance(10);
  EXPECT_EQ(center_.reloads.size(), 1u);
}

TEST_F(MacWidgetRefresherTest, MinimumAgeIsInclusive) {
  // The age is judged when the request is made. At 1799 seconds it is refused, although the last
  // reload would have been 1801 seconds old by the end of the two-second wait.
  reloadSecondsAgo(1799);
  refresher_.requestReload(1800);
  loop_.advance(5);
  EXPECT_TRUE(center_.reloads.empty());

  reloadSecondsAgo(1800);
  refresher_.requestReload(1800);
  loop_.advance(2);
  EXPECT_EQ(center_.reloads.size(), 1u);
}

TEST_F(MacWidgetRefresherTest, FirstRequestReloadsWhateverItsAge) {
  // Before the first reload the last one counts as infinitely long ago, so even a minimum age of
  // 1800 is met.
  EXPECT_EQ(refresher_.lastReload(), kDistantPast);
  refresher_.requestReload(1800);
  loop_.advance(2);
  EXPECT_EQ(center_.reloads, (std::vector<Reload>{{"VoltaroMacWidget", 1002}}));
  refresher_.requestReload(0);  // age 0 always reloads when nothing is pending
  loop_.advance(2);
  EXPECT_EQ(center_.reloads.size(), 2u);
}

TEST_F(MacWidgetRefresherTest, PendingReloadDoesNothingOnceTheRefresherIsGone) {
  // This test needs a refresher of its own, to destroy it while the loop lives on. The wait was
  // started on that loop, so the destructor has to make it harmless, or advancing would reach a
  // dead object.
  auto refresher = std::make_unique<MacWidgetRefresher>(loop_, center_);
  refresher->requestReload(0);
  refresher.reset();
  loop_.advance(5);
  EXPECT_TRUE(center_.reloads.empty());
}

}  // namespace
}  // namespace voltaro
