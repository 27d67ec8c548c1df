#pragma once

#include <string>
#include <vector>

#include "linux/accessories/BusProperties.h"

namespace voltaro::tools {

// UPower's device types that are the computer's own supply, never an accessory.
inline constexpr std::int64_t kUpowerLinePower = 1;

// Whether a UPower device (org.freedesktop.UPower.Device properties) is a
// peripheral's battery: not line power and not a supply of this computer.
bool isPeripheralBattery(const BusProperties& device);

// The devices as the power manager's accessory listing: per device one XML
// property list of "Type" "Accessory Source", in the order given.
std::string powerListing(const std::vector<BusProperties>& devices);

}  // namespace voltaro::tools
