#pragma once

#include <functional>
#include <utility>

#include "system/SystemLowPowerState.h"

namespace voltaro::testing {

// The system's Low Power Mode as a plain flag; setOn() notifies like the system.
class FakeSystemLowPowerState final : public SystemLowPowerState {
 public:
  bool isLowPowerModeEnabled() const override { return isOn; }
  void observeChanges(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

  void setOn(bool on) {
    isOn = on;
    if (onChange_) onChange_();
  }

  bool isOn = false;

 private:
  std::function<void()> onChange_;
};

}  // namespace voltaro::testing
