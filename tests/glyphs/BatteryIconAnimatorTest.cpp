/*
 * Steps the battery icon animator through icon changes on a manually advanced clock and checks
 * which of them sweep the drawn level and which show at once. Each test shows an icon, moves the
 * loop by a chosen time and reads back the drawn level, so no real time passes.
 */
#include "glyphs/BatteryIconAnimator.h"

#include <gtest/gtest.h>

#include "testing/ManualLoop.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

BatteryIcon icon(std::optional<std::int64_t> level, ChargeState state = ChargeState::onBattery) {
  BatteryIcon result;
  // Without a level the reading stays unset, which is not the same as a reading of 0.
  if (level) result.reading = BatteryReading{*level, state, 0};
  return result;
}

class BatteryIconAnimatorTest : public ::testing::Test {
 protected:
  BatteryIconAnimatorTest() {
    animator_.onRedraw = [this] { ++redraws_; };
  }

  ManualLoop loop_;
  testing::FakeReduceMotion reduceMotion_;
  // Built from the loop and the fake, so both must be declared above it: members are initialised
  // in declaration order.
  BatteryIconAnimator animator_{loop_, reduceMotion_};
  int redraws_ = 0;
};

TEST_F(BatteryIconAnimatorTest, FirstIconIsDrawnAtOnceThenLevelChangesSweep) {
  animator_.show(icon(30));
  EXPECT_EQ(animator_.drawnLevel(), 30);
  EXPECT_FALSE(animator_.isAnimating());
  animator_.show(icon(70));
  EXPECT_TRUE(animator_.isAnimating());
  loop_.advance(0.2);
  EXPECT_GT(animator_.drawnLevel(), 30);
  EXPECT_LT(animator_.drawnLevel(), 70);
  loop_.advance(2);
  EXPECT_EQ(animator_.drawnLevel(), 70);
  EXPECT_GT(redraws_, 10);
}

TEST_F(BatteryIconAnimatorTest, ReduceMotionDrawsTheNewLevelAtOnce) {
  animator_.show(icon(30));
  reduceMotion_.isOn = true;
  animator_.show(icon(70));
  EXPECT_EQ(animator_.drawnLevel(), 70);
  EXPECT_FALSE(animator_.isAnimating());
  EXPECT_EQ(loop_.pendingTasks(), 0u);
  EXPECT_GT(reduceMotion_.reads, 0);
}

TEST_F(BatteryIconAnimatorTest, AbsentReadingIsItsOwnKey) {
  animator_.show(icon(std::nullopt));
  EXPECT_EQ(animator_.drawnLevel(), 0);
  animator_.show(icon(60));
  EXPECT_TRUE(animator_.isAnimating());
  loop_.advance(2);
  animator_.show(icon(std::nullopt));
  EXPECT_TRUE(animator_.isAnimating());
  loop_.advance(2);
  EXPECT_EQ(animator_.drawnLevel(), 0);
}

TEST_F(BatteryIconAnimatorTest, ChangesOtherThanTheLevelAreNotAnimated) {
  animator_.show(icon(60));
  BatteryIcon hidden = icon(60);
  hidden.fillIsRevealed = false;
  animator_.show(hidden);
  EXPECT_EQ(animator_.drawnLevel(), 0);
  EXPECT_FALSE(animator_.isAnimating());
  // Reveals the fill and changes the state in one step; the level is still 60, so the drawn level
  // jumps from 0 instead of sweeping.
  animator_.show(icon(60, ChargeState::charging));
  EXPECT_EQ(animator_.drawnLevel(), 60);
  EXPECT_FALSE(animator_.isAnimating());
}

TEST_F(BatteryIconAnimatorTest, StateChangeMidSweepKeepsTheSweepGoing) {
  animator_.show(icon(10));
  animator_.show(icon(90));
  loop_.advance(0.1);
  const double midway = animator_.drawnLevel();
  animator_.show(icon(90, ChargeState::charging));
  EXPECT_TRUE(animator_.isAnimating());
  // No time has passed since `midway` was read, so equality shows that the new state neither
  // restarts nor finishes the sweep.
  EXPECT_DOUBLE_EQ(animator_.drawnLevel(), midway);
}

}  // namespace
}  // namespace voltaro
