#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "alerts/BatteryHistory.h"

// A battery's history as the chart draws it: the points reduced to the
// chart's pixel columns before anything is painted. Pure; no drawing.

namespace voltaro {

// How far back the chart looks: 24 hours (the default), 7 or 14 days.
enum class ChartSpan { day, week, fortnight };
inline constexpr ChartSpan kChartSpans[] = {ChartSpan::day, ChartSpan::week, ChartSpan::fortnight};
double chartSpanSeconds(ChartSpan span);
// The toggle's label: "24 h", "7 d", "14 d".
std::string_view chartSpanLabel(ChartSpan span);

// No line joins two readings further apart than this.
inline constexpr double kChartGapSeconds = 3600;

// The levels (percent) the line passes through within one column.
struct LevelRange {
  double low = 0;
  double high = 0;
  bool operator==(const LevelRange&) const = default;
};

// Columns `first` to `last`, both included.
struct ColumnRange {
  int first = 0;
  int last = 0;
  bool operator==(const ColumnRange&) const = default;
};

struct ChartColumns {
  // One per column, left to right; none where no line passes.
  std::vector<std::optional<LevelRange>> levels;
  // Where the device was on power, left to right, apart from one another.
  std::vector<ColumnRange> charging;
  bool operator==(const ChartColumns&) const = default;
};

// `points` (oldest first) over the time from `start` to `end` in `columns`
// equal columns. Two readings at most kChartGapSeconds apart are joined by a
// straight line, which gives each column it crosses the levels it passes
// through; a column holds the lowest and highest of those and of the
// readings in it. A reading on power shades the time up to the next reading
// when that is joined to it, else only its own column. Readings outside the
// time count only for the lines that reach into it.
ChartColumns reduceHistory(const std::vector<HistoryPoint>& points, AbsoluteTime start, AbsoluteTime end, int columns);

}  // namespace voltaro
