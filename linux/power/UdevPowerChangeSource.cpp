#include "linux/power/UdevPowerChangeSource.h"

namespace voltaro {

using Outcome = UdevPowerSupplyMonitor::Outcome;

UdevPowerChangeSource::UdevPowerChangeSource(MainLoop& loop, int waitMilliseconds)
    : loop_(loop), waitMilliseconds_(waitMilliseconds) {}

UdevPowerChangeSource::~UdevPowerChangeSource() {
  if (monitor_) monitor_->wake();
}

bool UdevPowerChangeSource::subscribe(std::function<void()> onChange) {
  if (monitor_) return false;  // one subscriber only
  monitor_ = UdevPowerSupplyMonitor::create();
  if (!monitor_) {
    log_.error("Couldn't observe power-source changes: %{public}s", "udev is not available");
    return false;
  }
  onChange_ = std::move(onChange);
  arm();
  return true;
}

void UdevPowerChangeSource::arm() {
  loop_.runInBackground<Outcome>(
      [monitor = monitor_, timeout = waitMilliseconds_] { return monitor->wait(timeout); },
      lifetime_.guard([this](Outcome outcome) {
        switch (outcome) {
          case Outcome::changed:
            arm();
            if (onChange_) onChange_();
            return;
          case Outcome::idle:
            arm();
            return;
          case Outcome::woken:
            return;
          case Outcome::failed:
            log_.error("Couldn't observe power-source changes: %{public}s", "the udev monitor failed");
            return;
        }
      }));
}

}  // namespace voltaro
