/*
 * Joins a udev monitor to the main loop, so that a readable monitor leads to receive(), which
 * calls the subscriber. If the monitor fails, the watch ends and no more notices come.
 */
#include "linux/power/UdevPowerChangeSource.h"

namespace voltaro {

using Outcome = UdevPowerSupplyMonitor::Outcome;

UdevPowerChangeSource::UdevPowerChangeSource(MainLoop& loop) : loop_(loop) {}

// The watch's callback captures this, so it is cancelled before the members are destroyed.
UdevPowerChangeSource::~UdevPowerChangeSource() { loop_.cancel(watch_); }

bool UdevPowerChangeSource::subscribe(std::function<void()> onChange) {
  if (monitor_) return false;  // one subscriber only
  monitor_ = UdevPowerSupplyMonitor::create();
  // monitor_ stays null here, so a later subscribe may try again.
  if (!monitor_) {
    log_.error("Couldn't observe power-source changes: %{public}s", "udev is not available");
    return false;
  }
  onChange_ = std::move(onChange);
  watch_ = loop_.watchReadable(monitor_->fd(), [this] { receive(); });
  return true;
}

void UdevPowerChangeSource::receive() {
  switch (monitor_->drain()) {
    case Outcome::changed:
      if (onChange_) onChange_();
      return;
    case Outcome::idle:
      return;
    case Outcome::failed:
      log_.error("Couldn't observe power-source changes: %{public}s", "the udev monitor failed");
      loop_.cancel(watch_);
      watch_ = 0;
      return;
  }
}

}  // namespace voltaro
