#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/JsonFwd.h"
#include "base/Time.h"
#include "model/ChargeState.h"
#include "model/DeviceKind.h"

namespace voltaro {

// One sample of one battery.
struct BatteryReading {
  std::int64_t level = 0;  // percent
  ChargeState state = ChargeState::unknown;
  AbsoluteTime updatedAt = 0;  // when its source took it

  bool operator==(const BatteryReading&) const = default;
};

// The partial comparison several consumers use: only level and state.
inline bool sameLevelAndState(const BatteryReading& a, const BatteryReading& b) {
  return a.level == b.level && a.state == b.state;
}
bool sameLevelAndState(const std::optional<BatteryReading>& a, const std::optional<BatteryReading>& b);

// {"level": …, "state": …, "updatedAt": …}; all keys required when decoding.
OrderedJson toJson(const BatteryReading& reading);
std::optional<BatteryReading> readingFromJson(const Json& json);

// "just now", "5 min ago", "1 hr ago", "1 day ago", "3 days ago".
std::string ageText(AbsoluteTime updatedAt, AbsoluteTime now);

// Freshness limits for readings that come from other devices.
inline constexpr double kWatchFreshnessSeconds = 3600;
inline constexpr double kPhoneFreshnessSeconds = 900;

// The Mac is always fresh; others only with a reading at most their limit old.
bool isFresh(DeviceKind kind, const std::optional<BatteryReading>& reading, AbsoluteTime now);

// The minimum age the widget's last reload must have before this change
// justifies a new one, in seconds.
double reloadDelay(const std::optional<BatteryReading>& newReading, const std::optional<BatteryReading>& oldReading);

}  // namespace voltaro
