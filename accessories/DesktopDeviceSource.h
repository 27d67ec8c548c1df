#pragma once

#include <functional>
#include <vector>

#include "model/DesktopDevice.h"

namespace voltaro {

// Where the desktop's own devices come from (KDE Connect's phones, UPower's
// peripherals). Held in memory and kept current from the services' signals,
// so a read never waits. Main thread only.
class DesktopDeviceSource {
 public:
  virtual ~DesktopDeviceSource() = default;
  // Every device known now, in no particular order, some perhaps without a
  // level (out of reach since before we started); each reading dated when it
  // arrived. Empty while no service answers.
  virtual std::vector<DesktopDevice> current() const = 0;
  // `onChange` runs on the main loop after a device appeared, left, or
  // changed its level, charging or reachability; one listener.
  virtual void observeChanges(std::function<void()> onChange) = 0;
  // A service is running whose paired devices report no battery (its battery
  // plugin is off); a change of it is told as the devices' are.
  virtual bool lacksBatteryReports() const { return false; }
};

}  // namespace voltaro
