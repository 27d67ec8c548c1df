/*
 * Polls udev's socket and the read end of a wake pipe together, and reduces what it finds to one
 * Outcome. create() acquires the context, the filtered monitor and the pipe in turn and releases
 * what it holds when a step fails. An object therefore exists only with all of them, and the
 * destructor needs no checks.
 */
#include "linux/power/UdevPowerSupplyMonitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace voltaro {

namespace {

constexpr const char* kUdevEvents = "udev";  // events after udev processed them
constexpr const char* kPowerSupplySubsystem = "power_supply";

}  // namespace

std::unique_ptr<UdevPowerSupplyMonitor> UdevPowerSupplyMonitor::create() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, kUdevEvents);
  // The null test comes first, so the later calls get a real monitor. The filter is set before
  // receiving is enabled, so other subsystems' events are not queued.
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, kPowerSupplySubsystem, nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  int ends[2];
  // Non-blocking, so that wake() can't hang on a full pipe.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevPowerSupplyMonitor>(new UdevPowerSupplyMonitor(context, monitor, ends[0], ends[1]));
}

UdevPowerSupplyMonitor::UdevPowerSupplyMonitor(udev* context, udev_monitor* monitor, int wakeRead, int wakeWrite)
    : udev_(context), monitor_(monitor), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

UdevPowerSupplyMonitor::~UdevPowerSupplyMonitor() {
  udev_monitor_unref(monitor_);
  udev_unref(udev_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

UdevPowerSupplyMonitor::Outcome UdevPowerSupplyMonitor::wait(int timeoutMilliseconds) {
  pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, timeoutMilliseconds);
  // A signal may end the poll early, so idle can come before the timeout has passed.
  if (ready < 0) return errno == EINTR ? Outcome::idle : Outcome::failed;
  // A wake takes precedence over udev events, which stay queued in the socket.
  if (fds[1].revents != 0) return Outcome::woken;
  if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Outcome::failed;
  if (!(fds[0].revents & POLLIN)) return Outcome::idle;
  // Drain the burst (a plug-in changes several supplies at once): one notice.
  bool changed = false;
  // Each device received is a reference that must be released. Three queued events give three
  // turns but a single changed; if none passes the filter, the result is idle.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    changed = true;
    udev_device_unref(device);
  }
  return changed ? Outcome::changed : Outcome::idle;
}

int UdevPowerSupplyMonitor::descriptor() const { return udev_monitor_get_fd(monitor_); }

void UdevPowerSupplyMonitor::wake() {
  const char byte = 1;
  // A full pipe already wakes the waiter.
  [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
}

}  // namespace voltaro
