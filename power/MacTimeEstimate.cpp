/*
 * Turns a time estimate into a stable case name, a JSON object and a sentence for people. The JSON
 * uses caseName() and keeps exact seconds, while the sentence rounds to whole minutes. Each form
 * includes only the fields its case uses.
 */
#include "power/MacTimeEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Json.h"

namespace voltaro {

std::string_view caseName(MacTimeEstimate::Case kind) {
  using Case = MacTimeEstimate::Case;
  switch (kind) {
    case Case::untilEmpty: return "untilEmpty";
    case Case::untilFull: return "untilFull";
    case Case::calculating: return "calculating";
    case Case::chargerTooWeak: return "chargerTooWeak";
    case Case::fullyCharged: return "fullyCharged";
    case Case::notCharging: return "notCharging";
  }
  // Reached only for a value outside the enum; the switch has no default, so compilers can warn
  // when a new case isn't handled.
  return "calculating";
}

OrderedJson toJson(const MacTimeEstimate& estimate) {
  using Case = MacTimeEstimate::Case;
  OrderedJson json = OrderedJson::object();
  json["case"] = std::string(caseName(estimate.kind));
  if (estimate.kind == Case::untilEmpty || estimate.kind == Case::untilFull) {
    json["seconds"] = jsonNumber(estimate.seconds);
  } else if (estimate.kind == Case::calculating) {
    json["charging"] = estimate.charging;
  }
  return json;
}

namespace {

// Rounds to whole minutes before splitting off hours, so 3599 seconds becomes 60 minutes and reads
// "1 hr 0 min", never "60 min". 11100 seconds is 185 minutes, "3 hr 5 min". The clamp shows
// negative times as "0 min" and keeps huge ones within the integer's range.
std::string hoursAndMinutes(double seconds) {
  const auto minutes = static_cast<std::int64_t>(std::llround(std::clamp(seconds, 0.0, 1e15) / 60));
  if (minutes < 60) return std::to_string(minutes) + " min";
  return std::to_string(minutes / 60) + " hr " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::string describe(const MacTimeEstimate& estimate) {
  using Case = MacTimeEstimate::Case;
  switch (estimate.kind) {
    case Case::untilEmpty: return hoursAndMinutes(estimate.seconds) + " until empty";
    case Case::untilFull: return hoursAndMinutes(estimate.seconds) + " until full";
    case Case::calculating:
      // The charging flag matters only here, to choose which wait the text describes.
      return estimate.charging ? "Calculating time until full…" : "Calculating time left…";
    case Case::chargerTooWeak: return "Charger too weak: the battery is draining";
    case Case::fullyCharged: return "Fully charged";
    case Case::notCharging: return "Plugged in, not charging";
  }
  return {};
}

}  // namespace voltaro
