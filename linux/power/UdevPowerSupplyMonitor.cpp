#include "linux/power/UdevPowerSupplyMonitor.h"

#include <libudev.h>
#include <poll.h>

namespace voltaro {

namespace {

constexpr const char* kUdevEvents = "udev";  // events after udev processed them
constexpr const char* kPowerSupplySubsystem = "power_supply";

}  // namespace

std::unique_ptr<UdevPowerSupplyMonitor> UdevPowerSupplyMonitor::create() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, kUdevEvents);
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, kPowerSupplySubsystem, nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevPowerSupplyMonitor>(new UdevPowerSupplyMonitor(context, monitor));
}

UdevPowerSupplyMonitor::UdevPowerSupplyMonitor(udev* context, udev_monitor* monitor)
    : udev_(context), monitor_(monitor) {}

UdevPowerSupplyMonitor::~UdevPowerSupplyMonitor() {
  udev_monitor_unref(monitor_);
  udev_unref(udev_);
}

int UdevPowerSupplyMonitor::fd() const { return udev_monitor_get_fd(monitor_); }

UdevPowerSupplyMonitor::Outcome UdevPowerSupplyMonitor::drain() {
  pollfd state{fd(), POLLIN, 0};
  if (::poll(&state, 1, 0) < 0) return Outcome::idle;  // interrupted: the watch calls again
  if (state.revents & (POLLERR | POLLHUP | POLLNVAL)) return Outcome::failed;
  // Drain the burst (a plug-in changes several supplies at once): one notice.
  // The monitor's socket is non-blocking, so the last receive returns none.
  bool changed = false;
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    changed = true;
    udev_device_unref(device);
  }
  return changed ? Outcome::changed : Outcome::idle;
}

}  // namespace voltaro
