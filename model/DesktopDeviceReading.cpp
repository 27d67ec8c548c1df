/*
 * Derives a battery reading from a desktop device's level and charging flag, keeping its date.
 */
#include <algorithm>

#include "model/BatteryReading.h"
#include "model/DesktopDevice.h"

namespace voltaro {

std::optional<BatteryReading> desktopReading(const DesktopDevice& device) {
  if (!device.level) return std::nullopt;
  const std::int64_t level = std::clamp<std::int64_t>(*device.level, 0, 100);
  ChargeState state = ChargeState::onBattery;
  // Uses the clamped level: 104 while charging reads as 100, full.
  if (device.isCharging) state = level >= 100 ? ChargeState::full : ChargeState::charging;
  return BatteryReading{level, state, device.updatedAt};
}

}  // namespace voltaro
