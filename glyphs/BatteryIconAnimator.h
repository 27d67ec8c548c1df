#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/MainLoop.h"
#include "glyphs/BatteryIcon.h"
#include "glyphs/LevelSpring.h"
#include "glyphs/ReduceMotion.h"

namespace voltaro {

// Keeps the fill level a BatteryIcon is drawn at. A change of the reading's
// level (an absent reading counting as its own value) sweeps the fill with
// the spring from the level last drawn; with reduce motion on, and for any
// other change (the reveal), the new level is drawn at once.
class BatteryIconAnimator {
 public:
  BatteryIconAnimator(MainLoop& loop, const ReduceMotionSetting& reduceMotion);

  // Takes the icon to draw next; the first one is drawn as it is.
  void show(const BatteryIcon& icon);
  double drawnLevel() const { return spring_.value(); }
  bool isAnimating() const { return spring_.isAnimating(); }

  // Called on the main thread whenever the glyph needs drawing again.
  std::function<void()> onRedraw;

 private:
  const ReduceMotionSetting& reduceMotion_;  // non-owned
  LevelSpring spring_;
  bool hasShown_ = false;
  std::optional<std::int64_t> key_;  // the reading's level
};

}  // namespace voltaro
