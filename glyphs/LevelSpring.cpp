#include "glyphs/LevelSpring.h"

#include <cmath>
#include <numbers>

namespace voltaro {
namespace {

// Close enough to rest to land on the target (percent, percent per second).
constexpr double kRestOffset = 0.01;
constexpr double kRestVelocity = 0.1;

}  // namespace

void springState(const SpringParameters& spring, double d0, double v0, double t, double& offset,
                 double& velocity) {
  // Natural frequency of a spring whose undamped period is the response.
  const double omega = 2 * std::numbers::pi / spring.responseSeconds;
  const double zeta = spring.dampingFraction;
  if (zeta >= 1) {
    // Critical: x(t) = (d0 + (v0 + ω d0) t) e^(-ω t)
    const double k = v0 + omega * d0;
    const double decay = std::exp(-omega * t);
    offset = (d0 + k * t) * decay;
    velocity = (v0 - omega * k * t) * decay;
    return;
  }
  // Under-damped: x(t) = e^(-ζωt) (d0 cos ωd t + (v0 + ζω d0) / ωd sin ωd t)
  const double omegaD = omega * std::sqrt(1 - zeta * zeta);
  const double a = d0;
  const double b = (v0 + zeta * omega * d0) / omegaD;
  const double decay = std::exp(-zeta * omega * t);
  const double c = std::cos(omegaD * t);
  const double s = std::sin(omegaD * t);
  offset = decay * (a * c + b * s);
  velocity = decay * ((b * omegaD - zeta * omega * a) * c - (a * omegaD + zeta * omega * b) * s);
}

void LevelSpring::state(double elapsed, double& offset, double& velocity) const {
  springState({kResponseSeconds, 1}, start_ - target_, startVelocity_, elapsed, offset, velocity);
}

double LevelSpring::value() const {
  if (!isAnimating()) return target_;
  double offset = 0, velocity = 0;
  state(loop_.now() - startTime_, offset, velocity);
  return target_ + offset;
}

void LevelSpring::jump(double value) {
  stop();
  target_ = value;
  start_ = value;
  if (onFrame) onFrame(value);
}

void LevelSpring::animate(double target) {
  double offset = 0, velocity = 0;
  if (isAnimating()) state(loop_.now() - startTime_, offset, velocity);
  start_ = target_ + offset;
  startVelocity_ = velocity;
  target_ = target;
  startTime_ = loop_.now();
  if (!isAnimating()) timer_ = loop_.repeat(kFrameSeconds, [this] { tick(); });
}

void LevelSpring::tick() {
  double offset = 0, velocity = 0;
  state(loop_.now() - startTime_, offset, velocity);
  if (std::abs(offset) < kRestOffset && std::abs(velocity) < kRestVelocity) {
    stop();
    start_ = target_;
    if (onFrame) onFrame(target_);
    return;
  }
  if (onFrame) onFrame(target_ + offset);
}

void LevelSpring::stop() {
  if (timer_ != 0) loop_.cancel(timer_);
  timer_ = 0;
}

}  // namespace voltaro
