/*
 * Checks how a speed in percent per hour is worked out from stored points, and how durations are
 * put into words. The estimate takes the current run of points if that is long and varied enough,
 * else the median of earlier runs in the same power state, else a fixed default for the device
 * kind. Small builders place the points relative to a fixed now, so no clock or file is involved.
 */
#include <gtest/gtest.h>

#include "alerts/BatteryHistory.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;
constexpr double kHour = 3600;

using Points = std::vector<HistoryPoint>;

// Points `spacing` apart ending `endsBefore` seconds before now.
Points series(std::vector<std::int64_t> levels, bool onPower, double spacing, double endsBefore) {
  Points points;
  // Counts back from the last point: three levels an hour apart with endsBefore 0 start at kNow -
  // 7200. There must be at least one level, because size() - 1 is unsigned.
  const double start = kNow - endsBefore - spacing * static_cast<double>(levels.size() - 1);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    points.push_back({start + spacing * static_cast<double>(i), levels[i], onPower});
  }
  return points;
}

// Parts are appended as given and not sorted, so callers pass the oldest first.
Points joined(std::vector<Points> parts) {
  Points all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::optional<double> rate(DeviceKind kind, std::int64_t level, ChargeState state, const Points& points) {
  // The reading is dated now, so just the age of the points decides whether a run is current.
  return BatteryHistory::estimatedRate(kind, BatteryReading{level, state, kNow}, points, kNow);
}

TEST(HistoryRateTest, CurrentRunGivesTheRecentRateCappedBySlack) {
  using S = ChargeState;
  using K = DeviceKind;
  struct Case {
    const char* name;
    DeviceKind kind;
    std::int64_t level;
    ChargeState state;
    Points points;
    std::optional<double> expected;
  };
  // The first row falls 10 points in two hours, 5 %/h, below its cap of (10 + 5) / 2 = 7.5. A
  // phone row with 6.0 means its points were turned down and the draining default was used: too
  // few levels, too short a span (3 * 800 seconds is 40 minutes) or too small a change.
  const Case cases[] = {
      {"80, 75, 70 over two hours", K::iPhone, 70, S::onBattery, series({80, 75, 70}, false, kHour, 0), 5.0},
      // Only 20 points in 3.5 hours since the run began: (20 + 5) / 3.5.
      {"cap bites while the level stands", K::iPhone, 60, S::onBattery,
       series({80, 70, 60}, false, kHour, 1.5 * kHour), 25.0 / 3.5},
      // The last three hours drain 1 %/h although the run began faster.
      {"recent window preferred", K::iPad, 77, S::onBattery, series({90, 80, 79, 78, 77}, false, kHour, 0), 1.0},
      // Four points but only two level steps: no rate of its own.
      {"repeated levels count once", K::iPhone, 78, S::onBattery, series({80, 80, 80, 78}, false, kHour / 2, 0),
       6.0},
      {"charging Mac", K::mac, 65, S::charging, series({50, 55, 60, 65}, true, 1200, 0), 15.0},
      {"only two steps", K::iPhone, 70, S::onBattery, series({72, 70}, false, kHour, 0), 6.0},
      {"span under 45 minutes", K::iPhone, 70, S::onBattery, series({73, 72, 71, 70}, false, 800, 0), 6.0},
      {"change under 2", K::iPhone, 70, S::onBattery, series({71, 70, 71}, false, kHour, 0), 6.0},
      // Last point more than the Mac's 1800-second gap ago: not current.
      {"stale run", K::mac, 60, S::onBattery, series({90, 80, 70}, false, 1200, 1801), 10.0},
      {"run of the other power state", K::watch, 60, S::onBattery, series({50, 60, 70}, true, kHour, 0), 5.0},
      {"no points, watch charging", K::watch, 60, S::charging, {}, 40.0},
      {"no points, iPad charging", K::iPad, 60, S::charging, {}, 30.0},
      {"no points, iPhone charging", K::iPhone, 60, S::charging, {}, 45.0},
      {"no points, Mac charging", K::mac, 60, S::charging, {}, 30.0},
      {"no points, iPad draining", K::iPad, 60, S::onBattery, {}, 5.0},
      {"full", K::iPhone, 100, S::full, series({80, 75, 70}, false, kHour, 0), std::nullopt},
      {"plugged in", K::iPhone, 80, S::pluggedIn, {}, std::nullopt},
      {"unknown", K::iPhone, 80, S::unknown, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = rate(c.kind, c.level, c.state, c.points);
    // Stops at the first mismatch, because both optionals are dereferenced below.
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) {
      EXPECT_DOUBLE_EQ(*result, *c.expected);
    }
  }
}

TEST(HistoryRateTest, EarlierRunsGiveTheirMedian) {
  // Three discharges of 4, 6 and 10 %/h over two hours each, split by charging.
  const Points charge = series({30, 60}, true, kHour, 0);
  // Takes the points by value, so one charge series can be reused at several times; by moves them
  // into the past.
  auto shifted = [](Points points, double by) {
    for (auto& p : points) p.date -= by;
    return points;
  };
  const Points four = shifted(series({90, 86, 82}, false, kHour, 0), 40 * kHour);
  const Points six = shifted(series({90, 84, 78}, false, kHour, 0), 30 * kHour);
  const Points ten = shifted(series({90, 80, 70}, false, kHour, 0), 20 * kHour);
  // One point of change is too little for a rate. Counted as 1 %/h, it would pull the median of 4,
  // 6 and 10 from 6 down to 5.
  const Points tooShort = shifted(series({90, 89}, false, kHour, 0), 10 * kHour);

  // The current run is charging: for a draining reading every discharge is an earlier run.
  const Points three = joined({four, shifted(charge, 35 * kHour), six, shifted(charge, 25 * kHour), ten,
                               shifted(charge, 15 * kHour), tooShort, charge});
  EXPECT_DOUBLE_EQ(*rate(DeviceKind::iPhone, 50, ChargeState::onBattery, three), 6.0);

  const Points two = joined({four, shifted(charge, 35 * kHour), six, charge});
  // With an even number of runs the median is the mean of the middle two: (4 + 6) / 2 = 5.
  EXPECT_DOUBLE_EQ(*rate(DeviceKind::iPhone, 50, ChargeState::onBattery, two), 5.0);

  // A gap above the maximum splits one discharge into an earlier and a current run.
  const Points gapped = joined({shifted(series({90, 84, 78}, false, kHour, 0), 4 * kHour), series({70, 69}, false,
                                                                                                  kHour, 0)});
  // The earlier piece falls 12 points in two hours, 6 %/h. The current one goes from 70 to 69, two
  // levels, and so has no rate of its own.
  EXPECT_DOUBLE_EQ(*rate(DeviceKind::iPhone, 69, ChargeState::onBattery, gapped), 6.0);
  // The last run never counts as an earlier one, current or not.
  EXPECT_DOUBLE_EQ(*rate(DeviceKind::iPhone, 70, ChargeState::onBattery, series({90, 80, 70}, false, kHour, 7201)),
                   6.0);
}

TEST(HistoryRateTest, DurationTexts) {
  struct MinutesCase {
    std::int64_t minutes;
    const char* text;
  };
  // Hours and minutes both carry the sign, as division truncates toward zero: -75 gives -1 and
  // -15. A part that is zero is left out unless both are.
  const MinutesCase minutes[] = {{45, "45 min"}, {75, "1 h 15 min"}, {120, "2 h"}, {0, "0 min"}, {59, "59 min"},
                                 {60, "1 h"},    {-45, "-45 min"},   {-75, "-1 h -15 min"}, {-120, "-2 h"}};
  for (const auto& c : minutes) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(BatteryHistory::minutesText(c.minutes), c.text);
  }

  struct RoundedCase {
    double seconds;
    const char* text;
  };
  // The step grows with the length, and halves round up: 57.5 minutes go to 60 in steps of 5, 67.5
  // to 75 in steps of 15, and 14 h 45 min to 15 h in steps of 30. Nothing goes below 5 min, not
  // even a negative time.
  const RoundedCase rounded[] = {
      {0, "5 min"},           {120, "5 min"},          {62 * 60, "1 h"},         {100 * 60, "1 h 45 min"},
      {200 * 60, "3 h 30 min"}, {450, "10 min"},       {57.5 * 60, "1 h"},       {67.5 * 60, "1 h 15 min"},
      {179 * 60, "3 h"},      {180 * 60, "3 h"},       {165 * 60, "2 h 45 min"},        {-600, "5 min"},
      {22 * 60, "20 min"},    {23 * 60, "25 min"},     {14 * kHour + 45 * 60, "15 h"},
  };
  for (const auto& c : rounded) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(BatteryHistory::roundedTimeText(c.seconds), c.text);
  }
}

}  // namespace
}  // namespace voltaro
