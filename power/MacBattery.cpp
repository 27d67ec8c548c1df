/*
 * Turns the provider's power-source descriptions and battery registry into a charge reading and a
 * time estimate. Both start from an internal battery's description. The estimate prefers minutes
 * the system reports, then the registry's averages, and last works them out from the present
 * current. Figures that are missing, of the wrong type or out of range become none and pass the
 * choice on to the next candidate.
 */
#include "power/MacBattery.h"

#include <algorithm>
#include <cmath>

#include "power/PowerKeys.h"

namespace voltaro {

namespace keys = power_keys;

namespace {

constexpr std::int64_t kMinValidMinutes = 1;
constexpr std::int64_t kMaxValidMinutes = 65534;
// amperage() yields whole numbers, so at least 51 here is the same limit as more than 50 in
// isDraining().
constexpr std::int64_t kMinFlowMilliamperes = 51;

// A missing key and a value that isn't text both count as no match; the comparison is exact,
// including case.
bool hasText(const PowerDictionary& dictionary, std::string_view key, std::string_view expected) {
  const PowerValue* value = find(dictionary, key);
  const std::string* text = value ? value->text() : nullptr;
  return text && *text == expected;
}

// Only a Boolean counts: an integer 1 is read as false, as is a missing key.
bool isTrue(const PowerDictionary& dictionary, std::string_view key) {
  const PowerValue* value = find(dictionary, key);
  return value && value->boolean().value_or(false);
}

bool isInternalBattery(const PowerDictionary& description) {
  return hasText(description, keys::kType, keys::kInternalBattery);
}

// Rounds halves away from zero; none when the result doesn't fit.
std::optional<std::int64_t> roundedInteger(double value) {
  const double rounded = std::round(value);
  // The bounds are -2^63 and 2^63. The lower one fits the integer type and the upper one doesn't,
  // hence < and >=. Casting a value outside them would be undefined behaviour.
  if (!std::isfinite(rounded) || rounded < -9.2233720368547758e18 || rounded >= 9.2233720368547758e18) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(rounded);
}

// A number at the top level, else in the nested "BatteryData".
std::optional<double> flowNumber(const PowerDictionary& properties, std::string_view key) {
  // A top-level value that isn't a number doesn't end the search; the nested dictionary is still
  // tried.
  if (const PowerValue* top = find(properties, key)) {
    if (auto number = top->number()) return number;
  }
  const PowerValue* nested = find(properties, keys::kBatteryData);
  const PowerDictionary* data = nested ? nested->dictionary() : nullptr;
  if (!data) return std::nullopt;
  const PowerValue* value = find(*data, key);
  return value ? value->number() : std::nullopt;
}

// The integer value of the amperage, truncated as the registry's integer view does.
std::optional<double> amperage(const PowerDictionary& properties) {
  auto value = flowNumber(properties, keys::kInstantAmperage);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return std::trunc(*value);
}

// The candidates are all computed before the call, so their order sets only which one is
// preferred.
std::optional<std::int64_t> firstMinutes(std::initializer_list<std::optional<std::int64_t>> candidates) {
  for (const auto& candidate : candidates) {
    if (candidate) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<BatteryReading> MacBattery::read() const {
  const auto sources = provider_.powerSources();
  if (!sources) return std::nullopt;
  for (const auto& description : *sources) {
    // A source that can't be read, or whose capacities are unusable, is passed over and the next
    // one is tried.
    if (!description || !isInternalBattery(*description)) continue;
    const PowerValue* current = find(*description, keys::kCurrentCapacity);
    const PowerValue* max = find(*description, keys::kMaxCapacity);
    const auto currentValue = current ? current->integer() : std::nullopt;
    const auto maxValue = max ? max->integer() : std::nullopt;
    // A maximum of zero or less would make the division below meaningless.
    if (!currentValue || !maxValue || *maxValue <= 0) continue;
    // Only the ratio matters, not the unit: 4321 of 5000 is 86.42, rounded to 86. A current value
    // above the maximum, such as 5100 of 5000, is held at 100.
    const double percent = static_cast<double>(*currentValue) / static_cast<double>(*maxValue) * 100;
    const double level = std::clamp(std::round(percent), 0.0, 100.0);
    return BatteryReading{static_cast<std::int64_t>(level), chargeState(*description), loop_.now()};
  }
  return std::nullopt;
}

// The order decides. Any power state other than "AC Power", even a missing one, is onBattery
// whatever the charge flags say, and charged wins over charging.
ChargeState MacBattery::chargeState(const PowerDictionary& description) {
  if (!hasText(description, keys::kPowerSourceState, keys::kAcPower)) return ChargeState::onBattery;
  if (isTrue(description, keys::kIsCharged)) return ChargeState::full;
  if (isTrue(description, keys::kIsCharging)) return ChargeState::charging;
  return ChargeState::pluggedIn;
}

std::optional<PowerDictionary> MacBattery::internalBatteryDescription() const {
  const auto sources = provider_.powerSources();
  if (!sources) return std::nullopt;
  for (const auto& description : *sources) {
    if (description && isInternalBattery(*description)) return description;
  }
  return std::nullopt;
}

PowerDictionary MacBattery::smartBatteryProperties() const { return provider_.smartBatteryProperties(); }

// Tests power, charged and charging in the same order as chargeState(), so keep the two in step.
// Minutes become seconds in the result: 120 minutes is 7200.
std::optional<MacTimeEstimate> MacBattery::timeEstimate() const {
  const auto description = internalBatteryDescription();
  if (!description) return std::nullopt;
  const PowerDictionary properties = smartBatteryProperties();

  if (hasText(*description, keys::kPowerSourceState, keys::kAcPower)) {
    if (isTrue(*description, keys::kIsCharged)) return MacTimeEstimate::fullyCharged();
    if (!isTrue(*description, keys::kIsCharging)) return MacTimeEstimate::notCharging();
    const auto minutes = firstMinutes({validMinutes(find(*description, keys::kTimeToFullCharge)),
                                       validMinutes(find(properties, keys::kAvgTimeToFull)),
                                       amperageMinutes(properties, true)});
    if (minutes) return MacTimeEstimate::untilFull(static_cast<double>(*minutes) * 60);
    // Reached only when none of the three sources gave minutes, so a valid reported time takes
    // precedence over the draining check.
    return isDraining(properties) ? MacTimeEstimate::chargerTooWeak() : MacTimeEstimate::calculating(true);
  }

  const auto minutes = firstMinutes({validMinutes(find(*description, keys::kTimeToEmpty)),
                                     validMinutes(find(properties, keys::kAvgTimeToEmpty)),
                                     amperageMinutes(properties, false)});
  if (minutes) return MacTimeEstimate::untilEmpty(static_cast<double>(*minutes) * 60);
  return MacTimeEstimate::calculating(false);
}

std::optional<std::int64_t> validMinutes(const PowerValue* value) {
  if (!value) return std::nullopt;
  const auto number = value->number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  // Truncates before the range test: 0.9 becomes 0 and is refused, while 65534.7 becomes 65534 and
  // is accepted.
  const double truncated = std::trunc(*number);
  if (truncated < kMinValidMinutes || truncated > kMaxValidMinutes) return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

// Divides capacity by current to get hours, then multiplies by 60. Charging from 3500 to 5000 at
// 1500 takes 60 minutes; draining 3000 at -1200 takes 150. Positive current flows into the battery
// and negative out of it, so a current against the asked direction gives none. The minimum flow
// also rules out a division by zero.
std::optional<std::int64_t> amperageMinutes(const PowerDictionary& properties, bool charging) {
  const auto flow = amperage(properties);
  const auto rawCurrent = flowNumber(properties, keys::kRawCurrentCapacity);
  const auto rawMax = flowNumber(properties, keys::kRawMaxCapacity);
  if (!flow || !rawCurrent || !rawMax) return std::nullopt;
  const double milliamperes = static_cast<double>(kMinFlowMilliamperes);
  if (charging) {
    if (*flow < milliamperes) return std::nullopt;
    // A current capacity above the maximum counts as nothing left to charge, giving 0 minutes
    // rather than a negative time.
    return roundedInteger(std::max(*rawMax - *rawCurrent, 0.0) / *flow * 60);
  }
  if (*flow > -milliamperes) return std::nullopt;
  return roundedInteger(*rawCurrent / -*flow * 60);
}

// An unknown current counts as not draining. The fraction is already cut off, so -50.9 is read as
// -50 and doesn't qualify.
bool isDraining(const PowerDictionary& properties) {
  const auto flow = amperage(properties);
  return flow && *flow < -50;
}

}  // namespace voltaro
