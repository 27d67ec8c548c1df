#pragma once

#include <memory>

struct udev;
struct udev_monitor;

namespace voltaro {

// libudev's monitor of the power_supply subsystem: a non-blocking descriptor
// to watch on the loop and a drain of what arrived. Main thread only.
class UdevPowerSupplyMonitor {
 public:
  enum class Outcome { changed, idle, failed };

  // None when udev can't be reached here (no udev, no netlink socket).
  static std::unique_ptr<UdevPowerSupplyMonitor> create();
  ~UdevPowerSupplyMonitor();
  UdevPowerSupplyMonitor(const UdevPowerSupplyMonitor&) = delete;
  UdevPowerSupplyMonitor& operator=(const UdevPowerSupplyMonitor&) = delete;

  // Readable when events arrived.
  int fd() const;
  // Reads every event there is without waiting: changed when one or more
  // were power_supply events, idle when none, failed when the monitor broke
  // (stop watching).
  Outcome drain();

 private:
  UdevPowerSupplyMonitor(udev* context, udev_monitor* monitor);

  udev* udev_;
  udev_monitor* monitor_;
};

}  // namespace voltaro
