#pragma once

#include <functional>
#include <vector>

#include "accessories/DesktopDeviceSource.h"

namespace voltaro::testing {

// Holds the devices the test sets; `set` tells the listener, as a service's
// signal would.
class FakeDesktopDeviceSource final : public DesktopDeviceSource {
 public:
  std::vector<DesktopDevice> devices;
  mutable int reads = 0;

  std::vector<DesktopDevice> current() const override {
    ++reads;
    return devices;
  }
  void observeChanges(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

  void set(std::vector<DesktopDevice> changed) {
    devices = std::move(changed);
    if (onChange_) onChange_();
  }
  bool isObserved() const { return static_cast<bool>(onChange_); }

 private:
  std::function<void()> onChange_;
};

}  // namespace voltaro::testing
