// Hostile history files and stored alert memories decode or fail cleanly, and
// whatever decodes survives a write and a read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "alerts/BatteryAlerts.h"
#include "alerts/BatteryHistory.h"
#include "alerts/HistoryFile.h"

namespace {

void checkHistory(std::string_view text) {
  using namespace voltaro;
  (void)decodeLegacyHistory(text);
  const auto decoded = decodeHistoryLines(text);
  if (!decoded) return;
  const auto* points = &decoded->points;
  const auto again = decodeHistoryLines(encodeHistoryLines(*points, decoded->named));
  // The first decode may have dropped a torn tail, but what the encoder writes must read back
  // whole, with equal points and names.
  if (!again || again->points != *points || again->named != decoded->named || again->droppedTornTail) std::abort();
  constexpr AbsoluteTime kNow = 800000000;
  for (const auto& [kind, list] : *points) {
    // Continues from the list's last level; an empty list has no last point, so 50 is used.
    const std::int64_t level = list.empty() ? 50 : list.back().level;
    (void)BatteryHistory::estimatedRate(kind, BatteryReading{level, ChargeState::onBattery, kNow}, list, kNow);
    (void)BatteryHistory::estimatedRate(kind, BatteryReading{level, ChargeState::charging, kNow}, list, kNow);
    if (!list.empty()) (void)BatteryHistory::roundedTimeText(list.front().date);
  }
}

void checkAlerts(std::string_view text) {
  using namespace voltaro;
  const auto alerts = decodeBatteryAlerts(text);
  // A second decode that fails gives an empty optional, which differs from alerts and so aborts
  // too.
  if (alerts && decodeBatteryAlerts(encodeBatteryAlerts(*alerts)) != alerts) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The explicit length keeps zero bytes inside the input, and both checks get the same text,
  // whichever format it resembles.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkHistory(text);
  checkAlerts(text);
  return 0;
}
