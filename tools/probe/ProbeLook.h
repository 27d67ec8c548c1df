#pragma once

#include <QPalette>

#include "glyphs/ReduceMotion.h"

namespace voltaro::probe {

// Renders go offscreen unless the caller chose a platform; then the offscreen
// platform's notes on what it can't do (raise, size hints) are left out.
void preferOffscreenPlatform();

// The light or dark palette every rendered view is drawn with, so pictures
// do not depend on the desktop the probe runs on; dark is the application's
// own dark palette.
QPalette probePalette(bool dark);

// Pictures show the full motion.
struct NoReducedMotion final : ReduceMotionSetting {
  bool reducesMotion() const override { return false; }
};

}  // namespace voltaro::probe
