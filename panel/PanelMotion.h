#pragma once

#include <optional>

#include "base/Time.h"
#include "glyphs/LevelSpring.h"

namespace voltaro {

enum class EaseCurve { easeIn, easeOut };

// How a value moves to a new target: a spring, or an ease curve of a fixed
// duration; either may wait `delaySeconds` first.
struct MotionCurve {
  std::optional<SpringParameters> spring;
  EaseCurve ease = EaseCurve::easeOut;
  double durationSeconds = 0;
  double delaySeconds = 0;

  static MotionCurve springing(double responseSeconds, double dampingFraction) {
    return {SpringParameters{responseSeconds, dampingFraction}, EaseCurve::easeOut, 0, 0};
  }
  static MotionCurve eased(EaseCurve curve, double durationSeconds, double delaySeconds = 0) {
    return {std::nullopt, curve, durationSeconds, delaySeconds};
  }
  bool operator==(const MotionCurve&) const = default;
};

// The standard ease curves as cubic Béziers: progress (0…1) at a fraction of
// the duration (0…1).
double easeProgress(EaseCurve curve, double fraction);

// A value that moves along a curve as a function of time; nothing runs by
// itself, the owner asks for the value at a time (a frame).
class AnimatedValue {
 public:
  explicit AnimatedValue(double value = 0) : from_(value), target_(value) {}

  // Sets the value at once, ending any motion.
  void jump(double value);
  // Moves from the value at `now` (keeping a spring's velocity) to `target`.
  void animate(double target, const MotionCurve& curve, AbsoluteTime now);

  double value(AbsoluteTime now) const;
  double target() const { return target_; }
  // False once the value has come to rest on the target.
  bool isMoving(AbsoluteTime now) const;

 private:
  double velocity(AbsoluteTime now) const;

  double from_;
  double fromVelocity_ = 0;
  double target_;
  AbsoluteTime start_ = 0;
  std::optional<MotionCurve> curve_;  // none: at rest
};

}  // namespace voltaro
