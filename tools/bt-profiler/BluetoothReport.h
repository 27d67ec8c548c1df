#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "linux/accessories/BusProperties.h"

namespace voltaro::tools {

// The profiler's minor-type text for a Bluetooth class of device, or for a
// GAP appearance when the class says nothing; none when neither is known.
std::optional<std::string> minorTypeFromClass(std::uint32_t deviceClass);
std::optional<std::string> minorTypeFromAppearance(std::uint16_t appearance);

// "0x004C" from a modalias such as "bluetooth:v004Cp200Ed0100".
std::optional<std::string> vendorIdFromModalias(const std::string& modalias);

// BlueZ's adapters and devices (GetManagedObjects of org.bluez) as the
// profiler's "SPBluetoothDataType" JSON report: one controller per adapter,
// connected devices under "device_connected", paired ones under
// "device_not_connected".
std::string bluetoothReport(const ManagedObjects& objects);

}  // namespace voltaro::tools
