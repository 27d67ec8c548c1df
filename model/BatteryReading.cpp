/*
 * Compares, stores and ages battery samples. Ages are in seconds against a `now` supplied by the
 * caller, so no clock is read here and the results depend on the arguments alone.
 */
#include "model/BatteryReading.h"

#include <cmath>

#include "base/Json.h"

namespace voltaro {

bool sameLevelAndState(const std::optional<BatteryReading>& a, const std::optional<BatteryReading>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Presence is equal by now, so an empty `a` means both are empty, which counts as the same.
  return !a || sameLevelAndState(*a, *b);
}

OrderedJson toJson(const BatteryReading& reading) {
  OrderedJson json = OrderedJson::object();
  json["level"] = reading.level;
  json["state"] = rawValue(reading.state);
  json["updatedAt"] = jsonNumber(reading.updatedAt);
  return json;
}

std::optional<BatteryReading> readingFromJson(const Json& json) {
  JsonDecoder decoder(json);
  const auto level = decoder.required<std::int64_t>("level");
  const auto state = chargeStateFromRaw(decoder.required<std::int64_t>("state"));
  const auto updatedAt = decoder.required<double>("updatedAt");
  // A state of 7 is a proper integer to the decoder; only the empty `state` rejects it.
  if (!decoder.ok() || !state) return std::nullopt;
  return BatteryReading{level, *state, updatedAt};
}

std::string ageText(AbsoluteTime updatedAt, AbsoluteTime now) {
  // A date in the future counts as age 0 and reads "just now".
  const double age = std::max(0.0, now - updatedAt);
  // Ages beyond any int64 minute count are far past "days ago" anyway.
  const double minutesDouble = std::min(std::trunc(age / 60.0), 9.0e18);
  const auto minutes = static_cast<std::int64_t>(minutesDouble);
  if (minutes == 0) return "just now";
  if (minutes <= 59) return std::to_string(minutes) + " min ago";
  // Units round down: 7199 seconds are 119 minutes, hence "1 hr ago".
  if (minutes <= 1439) return std::to_string(minutes / 60) + " hr ago";
  if (minutes <= 2879) return "1 day ago";
  return std::to_string(minutes / 1440) + " days ago";
}

bool isFresh(DeviceKind kind, const std::optional<BatteryReading>& reading, AbsoluteTime now) {
  // Comes before the check for a reading, so the Mac is fresh even without one.
  if (kind == DeviceKind::mac) return true;
  if (!reading) return false;
  const double limit = kind == DeviceKind::watch ? kWatchFreshnessSeconds : kPhoneFreshnessSeconds;
  return now - reading->updatedAt <= limit;
}

// A reading that appears or vanishes, or a new state, allows a reload at once. A drop from 80 to
// 79 in the same state waits 600 seconds; a change of date alone waits 1800.
double reloadDelay(const std::optional<BatteryReading>& newReading, const std::optional<BatteryReading>& oldReading) {
  if (!newReading && !oldReading) return 1800;
  if (!newReading || !oldReading) return 0;
  if (newReading->state != oldReading->state) return 0;
  if (newReading->level != oldReading->level) return 600;
  return 1800;
}

}  // namespace voltaro
