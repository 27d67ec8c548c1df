#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/Accessory.h"

// The system profiler's Bluetooth report ("SPBluetoothDataType" as JSON):
// pure functions from the tool's bytes to accessories.

namespace voltaro {

// The connected devices that qualify, in report order, unsorted and without
// power-source levels. None when the bytes are not a JSON object whose
// "SPBluetoothDataType" is a non-empty array of objects.
std::optional<std::vector<Accessory>> parseProfilerReport(std::string_view bytes);

// A battery text such as "85%": only Unicode numeric characters are kept;
// none unless they form an ASCII decimal integer that fits in 64 bits;
// clamped to 0–100.
std::optional<std::int64_t> levelFromText(std::string_view text);

// The kind a "device_minorType" text names ("Keyboard", "Headphones"),
// `other` when it names none.
Accessory::Kind kindFromMinorType(std::string_view minorType);

}  // namespace voltaro
