#pragma once

#include <functional>

#include "base/MainLoop.h"

namespace voltaro {

// A damped spring as the platform's animation curves describe it: the period
// it would swing at without damping, and the damping fraction (1 critical,
// below 1 a slight overshoot).
struct SpringParameters {
  double responseSeconds = 0.45;
  double dampingFraction = 1;
  bool operator==(const SpringParameters&) const = default;
};

// Offset from the target and velocity (per second) of a spring `elapsed`
// seconds after it left `startOffset` with `startVelocity`.
void springState(const SpringParameters& spring, double startOffset, double startVelocity, double elapsed,
                 double& offset, double& velocity);

// A critically damped spring (damping fraction 1, so it never overshoots from
// rest) that moves a value towards a target, stepped by the main loop at
// 60 frames a second. Retargeting keeps the current value and velocity.
class LevelSpring {
 public:
  static constexpr double kResponseSeconds = 0.45;
  static constexpr double kFrameSeconds = 1.0 / 60;

  explicit LevelSpring(MainLoop& loop, double value = 0) : loop_(loop), target_(value), start_(value) {}
  ~LevelSpring() { stop(); }
  LevelSpring(const LevelSpring&) = delete;
  LevelSpring& operator=(const LevelSpring&) = delete;

  // Sets the value at once, ending any animation.
  void jump(double value);
  // Animates from the value drawn now towards `target`.
  void animate(double target);

  double value() const;
  double target() const { return target_; }
  bool isAnimating() const { return timer_ != 0; }

  // Called on the main thread with each new value, the last one exactly the target.
  std::function<void(double value)> onFrame;

 private:
  // Offset from the target and velocity, `elapsed` seconds after the start.
  void state(double elapsed, double& offset, double& velocity) const;
  void tick();
  void stop();

  MainLoop& loop_;  // non-owned
  double target_;
  double start_;             // value when the animation began
  double startVelocity_ = 0;  // per second
  AbsoluteTime startTime_ = 0;
  MainLoop::TaskId timer_ = 0;
};

}  // namespace voltaro
