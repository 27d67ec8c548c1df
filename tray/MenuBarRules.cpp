/*
 * Turns readings and settings into what the tray item shows: a picture description with tint, bolt
 * and title, and the tooltip's lines. The functions keep no state and draw nothing themselves. The
 * green tint and the bolt both rest on isOnPower, so they agree on which charge states count as
 * powered.
 */
#include "tray/MenuBarRules.h"

#include <algorithm>

#include "model/DeviceNames.h"
#include "model/MacSnapshot.h"

namespace voltaro {
namespace {

constexpr std::int64_t kLowLevelPercent = 20;

bool isOnPower(ChargeState state) {
  switch (state) {
    case ChargeState::charging:
    case ChargeState::full:
    case ChargeState::pluggedIn:
      return true;
    case ChargeState::unknown:
    case ChargeState::onBattery:
      return false;
  }
  return false;
}

}  // namespace

MenuBarTint menuBarTint(const BatteryReading& reading, bool lowPowerModeIsOn) {
  if (lowPowerModeIsOn) return MenuBarTint::yellow;
  if (isOnPower(reading.state)) return MenuBarTint::green;
  // Strictly below the limit: 19 is red, 20 has no tint.
  if (reading.level < kLowLevelPercent) return MenuBarTint::red;
  return MenuBarTint::none;
}

MenuBarImage menuBarImage(const std::optional<BatteryReading>& reading, bool lowPowerModeIsOn,
                          const MenuBarSettings& settings) {
  MenuBarImage image;
  if (!reading) {
    image.accessibilityDescription = std::string(kPowerAdapterDescription);
    // The defaults already describe the plug symbol: no reading, no tint, no bolt, a template
    // image and an empty title.
    return image;
  }
  image.tint = menuBarTint(*reading, lowPowerModeIsOn);
  image.isTemplate = image.tint == MenuBarTint::none;
  image.showsBolt = settings.showsChargingBolt && isOnPower(reading->state);
  switch (settings.percentage) {
    case PercentageSetting::outside:
    case PercentageSetting::hidden: {
      image.glyph = MenuBarGlyph::batteryIcon;
      BatteryReading drawn = *reading;
      if (!image.showsBolt) {
        // The icon draws a bolt for any on-power state; this copy has none.
        drawn.level = std::clamp<std::int64_t>(drawn.level, 0, 100);
        // The tint was chosen above from the real state, so a charging battery with the bolt
        // switched off stays green although this copy says on battery.
        drawn.state = ChargeState::onBattery;
      }
      image.reading = drawn;
      break;
    }
    case PercentageSetting::inside:
      image.glyph = MenuBarGlyph::batteryWithNumber;
      // Here the reading keeps its real state and level, so showsBolt alone tells that the bolt is
      // switched off.
      image.reading = reading;
      break;
  }
  if (settings.percentage == PercentageSetting::outside) image.title = std::to_string(reading->level) + "%";
  return image;
}

std::vector<std::string> trayToolTipLines(const std::map<DeviceKind, BatteryReading>& readings,
                                          const std::set<DeviceKind>& hiddenDevices, std::string_view computerName,
                                          const std::vector<DesktopDevice>& desktopDevices,
                                          const HiddenAccessories& hiddenDesktop) {
  std::vector<std::string> lines;
  for (DeviceKind kind : shownDevices(readings, hiddenDevices)) {
    const auto found = readings.find(kind);
    if (found == readings.end()) continue;
    lines.push_back(deviceName(kind, computerName) + ": " + std::to_string(found->second.level) + "%, " +
                    std::string(text(found->second.state)));
  }
  for (const DesktopDevice& device : desktopDevices) {
    const auto reading = desktopReading(device);
    // The check for a reading must come before the next line, which dereferences it.
    if (!device.isReachable || !reading || hiddenDesktop.contains(device.id)) continue;
    lines.push_back(device.name + ": " + std::to_string(reading->level) + "%, " + std::string(text(reading->state)));
  }
  return lines;
}

}  // namespace voltaro
