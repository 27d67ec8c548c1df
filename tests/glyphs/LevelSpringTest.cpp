/*
 * Runs the spring on a loop whose clock is advanced by hand, so seconds of animation pass without
 * waiting. The fixture records the values reported through onFrame, and tests compare that record
 * with the current value and the loop's pending tasks. animate() sets a target, advance() makes
 * the frames happen, and a spring that has landed, jumped or been destroyed must leave no task
 * behind.
 */
#include "glyphs/LevelSpring.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

class LevelSpringTest : public ::testing::Test {
 protected:
  LevelSpringTest() {
    spring_.onFrame = [this](double value) { frames_.push_back(value); };
  }

  // Declared before spring_, which is built on it and cancels its timer there when destroyed.
  ManualLoop loop_{1000};
  LevelSpring spring_{loop_, 20};
  std::vector<double> frames_;
};

TEST_F(LevelSpringTest, RisesWithoutOvershootAndLandsOnTheTarget) {
  spring_.animate(80);
  EXPECT_EQ(spring_.value(), 20);  // starts where it was drawn
  loop_.advance(3);
  ASSERT_GT(frames_.size(), 20u);
  double previous = 20;
  for (double value : frames_) {
    EXPECT_GE(value, previous);
    EXPECT_LE(value, 80);
    previous = value;
  }
  EXPECT_EQ(frames_.back(), 80);
  EXPECT_FALSE(spring_.isAnimating());
  EXPECT_EQ(loop_.pendingTasks(), 0u);
  // Most of the way there after one response time, at rest well within 1.5 s.
  EXPECT_LT(frames_.size() * LevelSpring::kFrameSeconds, 1.5);
}

TEST_F(LevelSpringTest, FallsTheSameWay) {
  spring_.animate(0);
  loop_.advance(0.45);
  // 95 % of the way from 20 to 0 after 0.45 s, so below 1.
  EXPECT_LT(spring_.value(), 20 * 0.05);
  EXPECT_GE(spring_.value(), 0);
  loop_.advance(2);
  EXPECT_EQ(frames_.back(), 0);
  for (double value : frames_) EXPECT_GE(value, 0);
}

TEST_F(LevelSpringTest, RetargetingContinuesFromTheLevelDrawnNow) {
  spring_.animate(100);
  loop_.advance(0.1);
  const double before = spring_.value();
  EXPECT_GT(before, 20);
  EXPECT_LT(before, 100);
  spring_.animate(0);
  // Setting a new target must not move the level by itself; only frames do.
  EXPECT_DOUBLE_EQ(spring_.value(), before);
  // It carries its upward velocity for a moment instead of reversing at once.
  loop_.advance(0.02);
  EXPECT_GT(spring_.value(), before);
  EXPECT_LT(spring_.value(), before + 10);
  loop_.advance(3);
  EXPECT_EQ(spring_.value(), 0);
  EXPECT_EQ(loop_.pendingTasks(), 0u);
}

TEST_F(LevelSpringTest, JumpEndsTheAnimation) {
  spring_.animate(90);
  loop_.advance(0.1);
  spring_.jump(40);
  EXPECT_EQ(spring_.value(), 40);
  EXPECT_EQ(frames_.back(), 40);
  EXPECT_EQ(loop_.pendingTasks(), 0u);
}

TEST(LevelSpringLifetimeTest, DestroyingCancelsTheTimer) {
  ManualLoop loop;
  {
    LevelSpring spring(loop);
    spring.animate(50);
    EXPECT_EQ(loop.pendingTasks(), 1u);
  }
  EXPECT_EQ(loop.pendingTasks(), 0u);
  // A callback left behind would run here, on a spring that no longer exists.
  loop.advance(1);
}

}  // namespace
}  // namespace voltaro
