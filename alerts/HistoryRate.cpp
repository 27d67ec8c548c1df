// The rate estimate and the duration texts of BatteryHistory.

#include <algorithm>
#include <cmath>
#include <limits>

#include "alerts/BatteryHistory.h"

namespace voltaro {
namespace {

// One kind's limits and default rates. The gap both splits its points into runs and decides
// whether the last run is still current.
struct RateConstants {
  double maximumGapSeconds;
  double slack;  // percent
  double drainRate;  // percent per hour
  double chargeRate;
};

RateConstants constants(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::iPhone: return {7200, 5, 6, 45};
    case DeviceKind::iPad: return {7200, 5, 5, 30};
    case DeviceKind::watch: return {10800, 1, 5, 40};
    case DeviceKind::mac: return {1800, 1, 10, 30};
  }
  // Reached only for a value outside the enumerators, which gets the phone's numbers.
  return {7200, 5, 6, 45};
}

constexpr double kRecentWindowSeconds = 10800;
constexpr double kMinimumSpanHours = 0.75;
constexpr double kMinimumChange = 2;
constexpr std::size_t kMinimumPoints = 3;

using Points = std::vector<HistoryPoint>;

// Consecutive points of one power state with no gap above `maximumGap`.
std::vector<Points> runs(const Points& points, double maximumGap) {
  // Each point is compared with the one just before it, so a run may be of any length. With the
  // Mac's limit of 1800, points 1801 seconds apart fall into two runs.
  std::vector<Points> result;
  for (const HistoryPoint& point : points) {
    if (result.empty() || result.back().back().onPower != point.onPower ||
        point.date - result.back().back().date > maximumGap) {
      result.emplace_back();
    }
    result.back().push_back(point);
  }
  return result;
}

// The first point, then each point whose level differs from the last one kept.
Points levelSteps(const Points& points) {
  // Levels 80, 80, 79, 79, 78 become 80, 79, 78. The span therefore ends when the last level was
  // first seen, not at the last point.
  Points steps;
  for (const HistoryPoint& point : points) {
    if (steps.empty() || steps.back().level != point.level) steps.push_back(point);
  }
  return steps;
}

// Drain or charge in percent per hour over the whole list.
std::optional<double> rate(const Points& points) {
  // The result is positive in both directions, as the first point's power state picks the order of
  // the subtraction. A drain from 80 to 74 in 1.5 hours gives 6 / 1.5 = 4. Callers pass a single
  // run, so that state holds for the whole list.
  if (points.size() < kMinimumPoints) return std::nullopt;
  const HistoryPoint& first = points.front();
  const HistoryPoint& last = points.back();
  const double hours = (last.date - first.date) / 3600;
  const double firstLevel = static_cast<double>(first.level);
  const double lastLevel = static_cast<double>(last.level);
  const double change = first.onPower ? lastLevel - firstLevel : firstLevel - lastLevel;
  // Written as negated comparisons so that a value that is not a number is refused too.
  if (!(hours >= kMinimumSpanHours) || !(change >= kMinimumChange)) return std::nullopt;
  return change / hours;
}

// The current run's rate, capped by what the level has done since the run began.
std::optional<double> recentRate(const Points& run, std::int64_t level, double slack, AbsoluteTime now) {
  const Points steps = levelSteps(run);
  Points recent;
  std::copy_if(steps.begin(), steps.end(), std::back_inserter(recent),
               [now](const HistoryPoint& p) { return now - p.date <= kRecentWindowSeconds; });
  // The last three hours are preferred; the whole run is used when they hold too few steps, too
  // short a span or too small a change.
  std::optional<double> result = rate(recent);
  if (!result) result = rate(steps);
  if (!result) return std::nullopt;
  // Counts up to now, so the time since the last step lowers the cap. On a Mac, steps of 78, 77
  // and 76 within one hour give 2 percent per hour, but a run that began four hours ago at 80
  // allows only (4 + 1) / 4 = 1.25.
  const double hours = (now - steps.front().date) / 3600;
  // A clock set back can put the run's start at or after now; the cap would then divide by zero or
  // turn negative.
  if (!(hours > 0)) return result;
  const double moved = std::fabs(static_cast<double>(level) - static_cast<double>(steps.front().level));
  return std::min(*result, (moved + slack) / hours);
}

// The list must not be empty, since the even case reads the element before the middle. For 4, 6,
// 10 and 12 it gives 8.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

// While draining or charging there is always a value: the measured rate, or else the kind's
// default.
std::optional<double> BatteryHistory::estimatedRate(DeviceKind kind, const BatteryReading& reading,
                                                    const std::vector<HistoryPoint>& points, AbsoluteTime now) {
  if (reading.state != ChargeState::onBattery && reading.state != ChargeState::charging) return std::nullopt;
  if (auto measured = measuredRate(kind, reading, points, now)) return measured;
  const RateConstants device = constants(kind);
  return reading.state == ChargeState::charging ? device.chargeRate : device.drainRate;
}

std::optional<double> BatteryHistory::measuredRate(DeviceKind kind, const BatteryReading& reading,
                                                   const std::vector<HistoryPoint>& points, AbsoluteTime now) {
  if (reading.state != ChargeState::onBattery && reading.state != ChargeState::charging) return std::nullopt;
  const bool charging = reading.state == ChargeState::charging;
  const RateConstants device = constants(kind);
  const std::vector<Points> split = runs(points, device.maximumGapSeconds);

  if (!split.empty()) {
    const Points& current = split.back();
    // The last run describes the present only if its power state matches the reading and its last
    // point is recent enough.
    if (current.front().onPower == charging && now - current.back().date <= device.maximumGapSeconds) {
      if (auto recent = recentRate(current, reading.level, device.slack, now)) return recent;
    }
  }

  std::vector<double> earlier;
  // The last run is left out here even when it gave no rate above. Adding 1 to the index, not
  // subtracting it from the size, keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < split.size(); ++i) {
    if (split[i].front().onPower != charging) continue;
    if (auto value = rate(levelSteps(split[i]))) earlier.push_back(*value);
  }
  if (!earlier.empty()) return median(std::move(earlier));
  return std::nullopt;
}

std::string BatteryHistory::minutesText(std::int64_t minutes) {
  if (minutes >= -59 && minutes <= 59) return std::to_string(minutes % 60) + " min";
  if (minutes % 60 != 0) return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
  return std::to_string(minutes / 60) + " h";
}

std::string BatteryHistory::roundedTimeText(double seconds) {
  const double minutes = seconds / 60;
  // Coarser steps for longer times: 100 minutes round to 105, shown as "1 h 45 min", and 58 round
  // up to "1 h".
  const double step = minutes < 60 ? 5 : (minutes < 180 ? 15 : 30);
  double rounded = std::round(minutes / step) * step;
  if (!(rounded >= 6)) rounded = 5;  // also catches a duration that is not a number
  // Beyond any real duration; keeps the conversion defined.
  constexpr double kLargestMinutes = 1e15;
  rounded = std::min(rounded, kLargestMinutes);
  return minutesText(static_cast<std::int64_t>(rounded));
}

}  // namespace voltaro
