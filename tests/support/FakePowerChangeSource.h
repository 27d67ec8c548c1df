#pragma once

#include <functional>

#include "power/PowerChangeSource.h"

namespace voltaro {

// Keeps the subscriber's callback so the test can fire it; `isAvailable`
// false plays a platform without change notices.
class FakePowerChangeSource final : public PowerChangeSource {
 public:
  bool isAvailable = true;
  int subscribeCalls = 0;
  std::function<void()> callback;

  bool subscribe(std::function<void()> onChange) override {
    ++subscribeCalls;
    if (!isAvailable) return false;
    callback = std::move(onChange);
    return true;
  }

  // Plays one change notice; false when nobody subscribed.
  bool fire() {
    if (!callback) return false;
    callback();
    return true;
  }
};

}  // namespace voltaro
