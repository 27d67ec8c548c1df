/*
 * Turns each icon shown into a target that the spring sweeps or jumps to, and passes the spring's
 * frames on as redraw requests.
 */
#include "glyphs/BatteryIconAnimator.h"

namespace voltaro {

BatteryIconAnimator::BatteryIconAnimator(MainLoop& loop, const ReduceMotionSetting& reduceMotion)
    : reduceMotion_(reduceMotion), spring_(loop) {
  spring_.onFrame = [this](double) {
    if (onRedraw) onRedraw();
  };
}

void BatteryIconAnimator::show(const BatteryIcon& icon) {
  const std::optional<std::int64_t> key =
      icon.reading ? std::optional<std::int64_t>(icon.reading->level) : std::nullopt;
  const bool keyChanged = !hasShown_ || key != key_;
  const bool animates = hasShown_ && keyChanged && !reduceMotion_.reducesMotion();
  hasShown_ = true;
  key_ = key;
  const double level = icon.fillLevel();
  if (animates) {
    spring_.animate(level);
  } else if (level != spring_.target() || !spring_.isAnimating()) {
    // Skipped while a sweep is already heading for this level, so showing the same icon again does
    // not cut it short.
    spring_.jump(level);
  }
}

}  // namespace voltaro
