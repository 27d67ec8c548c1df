#pragma once

#include <functional>

namespace voltaro {

// The system's own Low Power Mode state. Used on the main thread.
class SystemLowPowerState {
 public:
  virtual ~SystemLowPowerState() = default;

  // Whether the mode is on now; false when the state cannot be read.
  virtual bool isLowPowerModeEnabled() const = 0;
  // `onChange` runs on the main thread after each change of the power state,
  // for as long as this object lives. One observer; a later call replaces it.
  virtual void observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace voltaro
