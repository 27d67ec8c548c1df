#pragma once

#include <functional>

#include "base/MainLoop.h"

struct sd_bus;

namespace voltaro {

// Drives an sd-bus connection from the main loop: its descriptor is watched,
// its next timeout (a pending call's) is a posted task, and sd_bus_process
// runs until it has nothing left. Signals and asynchronous replies so arrive
// on the main thread and no thread waits for them. Call update() after
// queuing a message, so it is sent and its timeout armed. The bus must
// outlive this object.
class SdBusWatch {
 public:
  SdBusWatch(MainLoop& loop, sd_bus* bus);
  ~SdBusWatch();
  SdBusWatch(const SdBusWatch&) = delete;
  SdBusWatch& operator=(const SdBusWatch&) = delete;

  void update();

  // The connection broke; the watch has stopped. Called on the main thread,
  // at most once; the owner may destroy this object from it.
  std::function<void()> onClosed;

 private:
  void process();
  void armTimeout();

  MainLoop& loop_;  // non-owned
  sd_bus* bus_;     // non-owned
  MainLoop::TaskId watch_ = 0;
  MainLoop::TaskId timeout_ = 0;
  std::uint64_t timeoutAt_ = 0;  // CLOCK_MONOTONIC microseconds of the armed timeout
  Lifetime lifetime_;
};

}  // namespace voltaro
