#pragma once

#include <functional>

#include "base/MainLoop.h"
#include "power/PowerChangeSource.h"

namespace voltaro {

// Hands the system's power-source change notice to its owner (the model).
// Lives on the main thread; subscribes once, when constructed. Notices that
// arrive after the observer is gone are ignored.
class PowerSourceObserver {
 public:
  explicit PowerSourceObserver(PowerChangeSource& source);
  PowerSourceObserver(const PowerSourceObserver&) = delete;
  PowerSourceObserver& operator=(const PowerSourceObserver&) = delete;

  // Runs on the main thread after each change; may be unset.
  std::function<void()> onChange;

  // False when the platform can't report changes.
  bool isObserving() const { return isObserving_; }

 private:
  Lifetime lifetime_;
  bool isObserving_ = false;
};

}  // namespace voltaro
