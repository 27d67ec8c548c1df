/*
 * Reduces a battery history to the columns of a chart and compares the result with hand-worked
 * ranges. reduceHistory() joins neighbouring readings with straight lines, gives each column the
 * lowest and highest level that the line or a lone reading has in it, and marks spans of columns
 * spent on power. Readings more than an hour apart are not joined. The last tests cover empty
 * input ranges and the fixed chart spans.
 */
#include <gtest/gtest.h>

#include "panel/HistoryChart.h"

namespace voltaro {
namespace {

// Ten columns of ten minutes each, from 0 to 100 minutes.
constexpr double kMinute = 60;
constexpr AbsoluteTime kStart = 0;
constexpr AbsoluteTime kEnd = 100 * kMinute;
constexpr int kColumns = 10;

HistoryPoint at(double minute, std::int64_t level, bool onPower = false) { return {minute * kMinute, level, onPower}; }

using Levels = std::vector<std::optional<LevelRange>>;

// The levels of columns `first`…, the rest empty.
Levels columnsFrom(int first, std::vector<LevelRange> ranges) {
  // A column without a value means that nothing is drawn there, which differs from a level of 0.
  Levels levels(kColumns);
  for (std::size_t i = 0; i < ranges.size(); ++i) levels[static_cast<std::size_t>(first) + i] = ranges[i];
  return levels;
}

TEST(HistoryChartTest, ReducesPointsToColumns) {
  struct Case {
    const char* name;
    std::vector<HistoryPoint> points;
    Levels levels;
    std::vector<ColumnRange> charging;
  };
  // Worked example: from 80 at minute 5 to 50 at minute 35 the line falls 1 % a minute. Column 0
  // sees minutes 5 to 10, so 75 to 80; column 1 sees 65 to 75, and column 3 ends at the reading,
  // so 50 to 55. A reading right on a border, such as minute 10, belongs to the column that starts
  // there.
  const Case cases[] = {
      {"no points: no line", {}, Levels(kColumns), {}},
      {"a lone reading marks its column", {at(25, 50)}, columnsFrom(2, {{50, 50}}), {}},
      {"readings in one column give its lowest and highest",
       {at(41, 70), at(43, 72), at(47, 65)},
       columnsFrom(4, {{65, 72}}),
       {}},
      {"readings 30 minutes apart: each column crossed holds the levels the line passes",
       {at(5, 80), at(35, 50)},
       columnsFrom(0, {{75, 80}, {65, 75}, {55, 65}, {50, 55}}),
       {}},
      {"an hour apart is still joined",
       {at(5, 80), at(65, 20)},
       columnsFrom(0, {{75, 80}, {65, 75}, {55, 65}, {45, 55}, {35, 45}, {25, 35}, {20, 25}}),
       {}},
      {"more than an hour apart: a gap, no line across",
       {at(5, 80), at(75, 60)},
       [] {
         // The readings are 70 minutes apart, so each marks its own column and the six between
         // stay empty.
         Levels levels(kColumns);
         levels[0] = LevelRange{80, 80};
         levels[7] = LevelRange{60, 60};
         return levels;
       }(),
       {}},
      {"a reading before the chart's time reaches in with its line, clipped",
       {at(-10, 90), at(10, 70)},
       columnsFrom(0, {{70, 80}, {70, 70}}),
       {}},
      {"a reading after it likewise", {at(95, 50), at(105, 40)}, columnsFrom(9, {{45, 50}}), {}},
      {"on power from a reading until the next one joined to it",
       {at(5, 20, true), at(35, 50, true), at(45, 55, false)},
       columnsFrom(0, {{20, 25}, {25, 35}, {35, 45}, {45, 52.5}, {52.5, 55}}),
       {{0, 4}}},
      {"on power before a gap shades only its own column",
       {at(5, 20, true), at(95, 30, false)},
       [] {
         Levels levels(kColumns);
         levels[0] = LevelRange{20, 20};
         levels[9] = LevelRange{30, 30};
         return levels;
       }(),
       {{0, 0}}},
      {"two charges apart stay two spans",
       {at(5, 20, true), at(15, 30, false), at(80, 40, true), at(90, 45, false)},
       [] {
         // The second reading of each pair ends the charge. Minute 15 lies inside column 1, so
         // that column is shaded; minute 90 is where column 9 begins, so the shading stops at
         // column 8. The 65 minutes between the pairs leave a gap in the line too.
         Levels levels(kColumns);
         levels[0] = LevelRange{20, 25};
         levels[1] = LevelRange{25, 30};
         levels[8] = LevelRange{40, 45};
         levels[9] = LevelRange{45, 45};
         return levels;
       }(),
       {{0, 1}, {8, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartColumns columns = reduceHistory(c.points, kStart, kEnd, kColumns);
    // Fatal, because the loop below indexes the expected columns by the size of the actual ones.
    ASSERT_EQ(columns.levels.size(), static_cast<std::size_t>(kColumns));
    for (std::size_t i = 0; i < columns.levels.size(); ++i) {
      SCOPED_TRACE(i);
      // Fatal as well: both sides must hold a value, or neither, before they are dereferenced.
      ASSERT_EQ(columns.levels[i].has_value(), c.levels[i].has_value());
      if (!c.levels[i]) continue;
      EXPECT_DOUBLE_EQ(columns.levels[i]->low, c.levels[i]->low);
      EXPECT_DOUBLE_EQ(columns.levels[i]->high, c.levels[i]->high);
    }
    EXPECT_EQ(columns.charging, c.charging);
  }
}

TEST(HistoryChartTest, NoColumnsOrNoTimeGiveNothing) {
  const std::vector<HistoryPoint> points = {at(5, 80), at(35, 50)};
  // Zero columns and a span of no length leave no column width to work with, so both return a
  // default ChartColumns despite having points.
  EXPECT_EQ(reduceHistory(points, kStart, kEnd, 0), ChartColumns{});
  EXPECT_EQ(reduceHistory(points, kEnd, kEnd, kColumns), ChartColumns{});
}

TEST(HistoryChartTest, SpansAndTheirToggles) {
  EXPECT_EQ(chartSpanSeconds(ChartSpan::day), 86400);
  EXPECT_EQ(chartSpanSeconds(ChartSpan::week), 7 * 86400);
  EXPECT_EQ(chartSpanSeconds(ChartSpan::fortnight), 14 * 86400);
  EXPECT_EQ(chartSpanLabel(ChartSpan::day), "24 h");
  EXPECT_EQ(chartSpanLabel(ChartSpan::week), "7 d");
  EXPECT_EQ(chartSpanLabel(ChartSpan::fortnight), "14 d");
}

}  // namespace
}  // namespace voltaro
