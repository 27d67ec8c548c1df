#pragma once

#include <memory>

struct udev;
struct udev_monitor;

namespace voltaro {

// libudev's monitor of the power_supply subsystem plus a wake pipe. wait()
// runs on one thread at a time (a background thread of the loop); wake() may
// be called from any thread.
class UdevPowerSupplyMonitor {
 public:
  enum class Outcome { changed, idle, woken, failed };

  // None when udev can't be reached here (no udev, no netlink socket).
  static std::unique_ptr<UdevPowerSupplyMonitor> create();
  ~UdevPowerSupplyMonitor();
  UdevPowerSupplyMonitor(const UdevPowerSupplyMonitor&) = delete;
  UdevPowerSupplyMonitor& operator=(const UdevPowerSupplyMonitor&) = delete;

  // Waits up to `timeoutMilliseconds` for power_supply events and drains
  // them: changed when one or more arrived, idle on timeout, woken after
  // wake(), failed when the monitor broke (wait no more).
  Outcome wait(int timeoutMilliseconds);
  // Makes the current or next wait() return woken.
  void wake();
  // The monitor's socket, for a loop that watches it on its own thread
  // instead of waiting here; wait(0) then drains what is ready.
  int descriptor() const;

 private:
  UdevPowerSupplyMonitor(udev* context, udev_monitor* monitor, int wakeRead, int wakeWrite);

  udev* udev_;
  udev_monitor* monitor_;
  int wakeRead_;
  int wakeWrite_;
};

}  // namespace voltaro
