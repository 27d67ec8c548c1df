/*
 * Parses arbitrary bytes as a power source listing, fills one accessory from the result and traps
 * if a level that is set lies outside 0 to 100.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accessories/PowerSourceListing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto sources = voltaro::parsePowerSourceListing(bytes);
  voltaro::Accessory accessory;
  // An empty listing or an unnamed first source gives Mouse.
  accessory.name = sources.empty() ? "Mouse" : sources.front().name.value_or("Mouse");
  voltaro::fillFromPowerSources(accessory, sources);
  for (const auto& level : {accessory.level, accessory.left, accessory.right, accessory.chargingCase}) {
    if (level && (*level < 0 || *level > 100)) __builtin_trap();
  }
  return 0;
}
