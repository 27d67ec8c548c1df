#pragma once

#include <functional>
#include <memory>

#include "base/Log.h"
#include "base/MainLoop.h"
#include "linux/power/UdevPowerSupplyMonitor.h"
#include "power/PowerChangeSource.h"

namespace voltaro {

// Power-source changes from udev's power_supply events, with the monitor's
// descriptor watched on the loop; a burst of events is one notice.
class UdevPowerChangeSource final : public PowerChangeSource {
 public:
  explicit UdevPowerChangeSource(MainLoop& loop);
  ~UdevPowerChangeSource() override;
  UdevPowerChangeSource(const UdevPowerChangeSource&) = delete;
  UdevPowerChangeSource& operator=(const UdevPowerChangeSource&) = delete;

  bool subscribe(std::function<void()> onChange) override;

 private:
  void receive();

  MainLoop& loop_;  // non-owned
  std::function<void()> onChange_;
  std::unique_ptr<UdevPowerSupplyMonitor> monitor_;
  MainLoop::TaskId watch_ = 0;
  Logger log_{"PowerSources"};
};

}  // namespace voltaro
