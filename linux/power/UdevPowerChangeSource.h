#pragma once

#include <functional>
#include <memory>

#include "base/Log.h"
#include "base/MainLoop.h"
#include "linux/power/UdevPowerSupplyMonitor.h"
#include "power/PowerChangeSource.h"

namespace voltaro {

// Power-source changes from udev's power_supply events. The waiting happens
// in a chain of the loop's background work, one wait at a time, each handing
// its outcome back to the main thread and re-arming there; destroying the
// source wakes the wait in flight and ends the chain.
class UdevPowerChangeSource final : public PowerChangeSource {
 public:
  // Each background wait gives up after `waitMilliseconds` and re-arms.
  explicit UdevPowerChangeSource(MainLoop& loop, int waitMilliseconds = 30000);
  ~UdevPowerChangeSource() override;
  UdevPowerChangeSource(const UdevPowerChangeSource&) = delete;
  UdevPowerChangeSource& operator=(const UdevPowerChangeSource&) = delete;

  bool subscribe(std::function<void()> onChange) override;

 private:
  void arm();

  MainLoop& loop_;  // non-owned
  int waitMilliseconds_;
  std::function<void()> onChange_;
  // Shared with the wait in flight, which may outlive this source.
  std::shared_ptr<UdevPowerSupplyMonitor> monitor_;
  Logger log_{"PowerSources"};
  Lifetime lifetime_;
};

}  // namespace voltaro
