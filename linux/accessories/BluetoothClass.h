#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voltaro {

// The minor-type text for a Bluetooth class of device, or for a GAP
// appearance when the class says nothing; none when neither is known.
std::optional<std::string> minorTypeFromClass(std::uint32_t deviceClass);
std::optional<std::string> minorTypeFromAppearance(std::uint16_t appearance);

// "0x004C" from a modalias such as "bluetooth:v004Cp200Ed0100".
std::optional<std::string> vendorIdFromModalias(std::string_view modalias);

}  // namespace voltaro
