#pragma once

#include "glyphs/ColorScheme.h"

namespace voltaro::testing {

// The desktop's colour scheme as the test sets it; set() tells the follower
// as the desktop would.
class FakeColorScheme final : public ColorSchemeSetting {
 public:
  ColorScheme colorScheme() const override { return scheme; }

  void set(ColorScheme next) {
    scheme = next;
    if (onChanged) onChanged();
  }

  ColorScheme scheme = ColorScheme::noPreference;
};

}  // namespace voltaro::testing
