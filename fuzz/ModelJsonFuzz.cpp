// JSON of any shape fails cleanly: no throw, no crash.
#include <cstdint>
#include <string_view>

#include "base/Json.h"
#include "model/Accessory.h"
#include "model/BatteryReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = voltaro::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  // Without a parsed value there is nothing to dereference below.
  if (!json) return 0;
  (void)voltaro::readingFromJson(*json);
  (void)voltaro::accessoryListFromJson(*json);
  // Lists the decoder accepts also go through toJson and dumpJson, so odd values it lets through
  // reach the writer too.
  if (const auto list = voltaro::accessoryListFromJson(*json)) {
    (void)voltaro::dumpJson(voltaro::toJson(*list));
  }
  return 0;
}
