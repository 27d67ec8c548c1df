#pragma once

#include <string>
#include <string_view>

#include "base/JsonFwd.h"

namespace voltaro {

// The computer's time left on battery or until full. "No estimate at all"
// (no internal battery) is an absent optional, never a case here.
struct MacTimeEstimate {
  enum class Case {
    untilEmpty,      // on battery; `seconds` left
    untilFull,       // charging; `seconds` until full
    calculating,     // no figure yet; `charging` tells which path
    chargerTooWeak,  // on external power and charging, but draining
    fullyCharged,    // on external power and reported charged
    notCharging,     // on external power, neither charging nor charged
  };

  Case kind = Case::calculating;
  double seconds = 0;     // untilEmpty and untilFull only
  bool charging = false;  // calculating only

  static MacTimeEstimate untilEmpty(double seconds) { return {Case::untilEmpty, seconds, false}; }
  static MacTimeEstimate untilFull(double seconds) { return {Case::untilFull, seconds, false}; }
  static MacTimeEstimate calculating(bool charging) { return {Case::calculating, 0, charging}; }
  static MacTimeEstimate chargerTooWeak() { return {Case::chargerTooWeak, 0, false}; }
  static MacTimeEstimate fullyCharged() { return {Case::fullyCharged, 0, false}; }
  static MacTimeEstimate notCharging() { return {Case::notCharging, 0, false}; }

  bool operator==(const MacTimeEstimate&) const = default;
};

// "untilEmpty", "untilFull", "calculating", "chargerTooWeak", "fullyCharged",
// "notCharging".
std::string_view caseName(MacTimeEstimate::Case kind);

// {"case": name} plus "seconds" (untilEmpty, untilFull) or "charging"
// (calculating).
OrderedJson toJson(const MacTimeEstimate& estimate);

// Plain words for people: "3 hr 5 min until empty", "Calculating…".
std::string describe(const MacTimeEstimate& estimate);

}  // namespace voltaro
