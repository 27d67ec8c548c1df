/*
 * Computes where an animated number stands at a given time, from a start value, a target and an
 * optional curve. animate stores these once; value, velocity and isMoving then derive their
 * answers from the time passed in and change nothing. Springs are solved as an offset from the
 * target, eases by inverting a cubic Bézier.
 */
#include "panel/PanelMotion.h"

#include <cmath>

namespace voltaro {
namespace {

// Close enough to rest to land on the target (fraction, fraction per second).
constexpr double kRestOffset = 0.001;
constexpr double kRestVelocity = 0.01;
constexpr double kVelocityStepSeconds = 0.001;

// One coordinate of a cubic Bézier. The ends are fixed at 0 and 1, so the first term drops out.
double bezier(double p1, double p2, double t) {
  const double u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

double easeProgress(EaseCurve curve, double fraction) {
  if (fraction <= 0) return 0;
  if (fraction >= 1) return 1;
  // Control points of the standard curves; the ends are (0,0) and (1,1).
  const double x1 = curve == EaseCurve::easeIn ? 0.42 : 0;
  const double x2 = curve == EaseCurve::easeIn ? 1 : 0.58;
  const double y1 = 0;
  const double y2 = 1;
  // x(t) rises monotonically: bisect for the t where it meets the fraction.
  double low = 0, high = 1;
  // Forty halvings narrow the interval to about 1e-12.
  for (int i = 0; i < 40; ++i) {
    const double mid = (low + high) / 2;
    (bezier(x1, x2, mid) < fraction ? low : high) = mid;
  }
  return bezier(y1, y2, (low + high) / 2);
}

void AnimatedValue::jump(double value) {
  from_ = value;
  target_ = value;
  fromVelocity_ = 0;
  curve_.reset();
}

void AnimatedValue::animate(double target, const MotionCurve& curve, AbsoluteTime now) {
  // Both reads need the old curve, start and from_, so they come before any of these is
  // overwritten.
  const double value = this->value(now);
  fromVelocity_ = velocity(now);
  from_ = value;
  target_ = target;
  start_ = now;
  curve_ = curve;
}

double AnimatedValue::value(AbsoluteTime now) const {
  if (!curve_) return target_;
  const double elapsed = now - start_ - curve_->delaySeconds;
  // The value holds during the delay, while isMoving already reports true so that the owner keeps
  // asking for frames.
  if (elapsed <= 0) return from_;
  if (curve_->spring) {
    double offset = 0, velocity = 0;
    springState(*curve_->spring, from_ - target_, fromVelocity_, elapsed, offset, velocity);
    if (std::abs(offset) < kRestOffset && std::abs(velocity) < kRestVelocity) return target_;
    return target_ + offset;
  }
  if (curve_->durationSeconds <= 0) return target_;
  return from_ + (target_ - from_) * easeProgress(curve_->ease, elapsed / curve_->durationSeconds);
}

double AnimatedValue::velocity(AbsoluteTime now) const {
  if (!isMoving(now)) return 0;
  // A backward difference over 1 ms serves springs and eases alike: going from 0.500 to 0.502
  // gives 2 per second.
  return (value(now) - value(now - kVelocityStepSeconds)) / kVelocityStepSeconds;
}

bool AnimatedValue::isMoving(AbsoluteTime now) const {
  if (!curve_) return false;
  const double elapsed = now - start_ - curve_->delaySeconds;
  if (elapsed <= 0) return true;
  if (!curve_->spring) return elapsed < curve_->durationSeconds;
  double offset = 0, velocity = 0;
  springState(*curve_->spring, from_ - target_, fromVelocity_, elapsed, offset, velocity);
  // Either one keeps it moving: a spring crossing its target has no offset there but still has
  // speed.
  return std::abs(offset) >= kRestOffset || std::abs(velocity) >= kRestVelocity;
}

}  // namespace voltaro
