/*
 * Parses arbitrary bytes as a profiler report and traps if a parsed accessory has an empty name or
 * a level outside 0 to 100.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accessories/ProfilerReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto accessories = voltaro::parseProfilerReport(bytes)) {
    for (const auto& accessory : *accessories) {
      for (const auto& level : {accessory.level, accessory.left, accessory.right, accessory.chargingCase}) {
        // An unset level passes; 0 and 100 are still in range.
        if (level && (*level < 0 || *level > 100)) __builtin_trap();
      }
      if (accessory.name.empty()) __builtin_trap();
    }
  }
  return 0;
}
