#pragma once

namespace voltaro {

// The desktop's reduce-motion accessibility setting. Read on the main thread
// whenever something is about to animate; false when the desktop does not say.
class ReduceMotionSetting {
 public:
  virtual ~ReduceMotionSetting() = default;
  virtual bool reducesMotion() const = 0;
};

}  // namespace voltaro
