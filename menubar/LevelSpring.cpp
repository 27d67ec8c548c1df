#include "menubar/LevelSpring.h"

#include <cmath>
#include <numbers>

namespace voltaro {
namespace {

// Natural frequency of a spring whose undamped period is the response.
constexpr double kOmega = 2 * std::numbers::pi / LevelSpring::kResponseSeconds;
// Close enough to rest to land on the target (percent, percent per second).
constexpr double kRestOffset = 0.01;
constexpr double kRestVelocity = 0.1;

}  // namespace

void LevelSpring::state(double elapsed, double& offset, double& velocity) const {
  // x(t) = target + (d0 + (v0 + ω d0) t) e^(-ω t)
  const double d0 = start_ - target_;
  const double k = startVelocity_ + kOmega * d0;
  const double decay = std::exp(-kOmega * elapsed);
  offset = (d0 + k * elapsed) * decay;
  velocity = (startVelocity_ - kOmega * k * elapsed) * decay;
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
