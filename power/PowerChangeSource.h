#pragma once

#include <functional>

namespace voltaro {

// The system's notice that the power sources changed.
class PowerChangeSource {
 public:
  virtual ~PowerChangeSource() = default;

  // Called once, on the main thread. From then on `onChange` runs on the main
  // thread after each change, for as long as this source lives. False when
  // changes can't be observed here: `onChange` is then never called, and
  // nothing else fails.
  virtual bool subscribe(std::function<void()> onChange) = 0;
};

}  // namespace voltaro
