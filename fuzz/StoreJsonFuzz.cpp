// Settings, snapshot and report documents of any shape fail cleanly, and what
// decodes writes back to text that decodes to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Json.h"
#include "model/AppSettings.h"
#include "model/MacSnapshot.h"

namespace {

template <typename T, typename Decode>
void checkRoundTrip(const T& value, Decode decode) {
  const auto json = voltaro::parseJson(voltaro::dumpJson(voltaro::toJson(value)));
  if (!json) std::abort();
  const auto again = decode(*json);
  // NaN never arrives from JSON text, so equality must hold.
  if (!again || !(*again == value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = voltaro::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!json) return 0;
  if (const auto settings = voltaro::settingsFromJson(*json)) checkRoundTrip(*settings, voltaro::settingsFromJson);
  if (const auto snapshot = voltaro::snapshotFromJson(*json)) checkRoundTrip(*snapshot, voltaro::snapshotFromJson);
  if (const auto report = voltaro::reportFromJson(*json)) checkRoundTrip(*report, voltaro::reportFromJson);
  return 0;
}
