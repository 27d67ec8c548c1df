#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Accessory.h"
#include "model/BatteryReading.h"

// The platform and service seams MacModel drives. All are called on the main
// thread; callbacks come back on it.

namespace voltaro {

// One read of this computer's accessories. `done` runs once on the main loop,
// never inside the call, with the accessories or none when the read failed.
class AccessoryReader {
 public:
  virtual ~AccessoryReader() = default;
  virtual void read(std::function<void(std::optional<std::vector<Accessory>>)> done) = 0;
  // `onChange` runs on the main loop whenever an accessory's level or
  // connection changed; one listener.
  virtual void observeChanges(std::function<void()> onChange) = 0;
};

// The Low Power Mode automation, handed each new reading.
class LowPowerControl {
 public:
  virtual ~LowPowerControl() = default;
  virtual void evaluate(const std::optional<BatteryReading>& reading) = 0;
};

// The system's notice that the computer woke from sleep.
class WakeSource {
 public:
  virtual ~WakeSource() = default;
  // Called once; `onWake` runs on the main thread after each wake for as
  // long as the source lives. False when wakes can't be observed here.
  virtual bool subscribe(std::function<void()> onWake) = 0;
};

// The user-visible name of this computer; none when the system has none.
class ComputerName {
 public:
  virtual ~ComputerName() = default;
  virtual std::optional<std::string> name() const = 0;
};

// Marks the process as doing user-initiated work that must not be throttled
// while idle system sleep stays allowed. Begun once, never ended.
class ProcessActivity {
 public:
  virtual ~ProcessActivity() = default;
  virtual void begin(std::string_view reason) = 0;
};

}  // namespace voltaro
