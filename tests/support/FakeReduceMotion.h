#pragma once

#include "glyphs/ReduceMotion.h"

namespace voltaro::testing {

// Reduce motion as the test sets it; counts reads.
class FakeReduceMotion final : public ReduceMotionSetting {
 public:
  bool reducesMotion() const override {
    ++reads;
    return isOn;
  }

  bool isOn = false;
  mutable int reads = 0;
};

}  // namespace voltaro::testing
