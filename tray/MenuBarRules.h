#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tray/MenuBarImage.h"
#include "tray/PercentageSetting.h"
#include "model/AppSettings.h"
#include "model/BatteryReading.h"
#include "model/DesktopDevice.h"

namespace voltaro {

inline constexpr std::string_view kPowerAdapterDescription = "Power adapter";

// The glyph's colour, first rule that applies: yellow while Low Power Mode is
// on, green on power (charging, full, plugged in), red below 20%, else none.
MenuBarTint menuBarTint(const BatteryReading& reading, bool lowPowerModeIsOn);

// The tray item's picture and title for the computer's reading (none: the plug
// symbol and no title).
MenuBarImage menuBarImage(const std::optional<BatteryReading>& reading, bool lowPowerModeIsOn,
                          const MenuBarSettings& settings);

// One line per shown device that has a reading, in listing order, each named
// as its row is: "Phone: 85%, Charging", "Desk Linux: 60%, On battery"; then
// the desktop's devices in reach and not hidden (their ids among
// `hiddenDesktop`), by their names.
std::vector<std::string> trayToolTipLines(const std::map<DeviceKind, BatteryReading>& readings,
                                          const std::set<DeviceKind>& hiddenDevices, std::string_view computerName,
                                          const std::vector<DesktopDevice>& desktopDevices = {},
                                          const HiddenAccessories& hiddenDesktop = {});

}  // namespace voltaro
