/*
 * Reduces battery readings to one low-to-high level range per pixel column, plus the column spans
 * to shade as on power. reduceHistory picks the readings that matter and walks them once, oldest
 * first, feeding single readings, joined pairs and on-power stretches to a Reducer, whose result
 * is moved out at the end. The Reducer merges a new shaded span only with the last one, so the
 * walk has to stay in time order.
 */
#include "panel/HistoryChart.h"

#include <algorithm>
#include <cmath>

namespace voltaro {
namespace {

constexpr double kHourSeconds = 3600;
constexpr double kDaySeconds = 24 * kHourSeconds;

class Reducer {
 public:
  Reducer(AbsoluteTime start, AbsoluteTime end, int columns)
      : start_(start), end_(end), width_((end - start) / columns) {
    // Sized before anything is added, because column() clamps to the size of this list.
    result_.levels.assign(static_cast<std::size_t>(columns), std::nullopt);
  }

  // The column holding `t`; a time on a boundary belongs to the later column.
  int column(AbsoluteTime t) const {
    // With 24 columns over a day each is 3600 s wide: start + 3600 gives column 1, and the end
    // itself gives 24, which the clamp brings back to 23.
    const double index = std::floor((t - start_) / width_);
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(result_.levels.size() - 1)));
  }
  bool inside(AbsoluteTime t) const { return t >= start_ && t <= end_; }

  void reading(const HistoryPoint& point) {
    if (inside(point.date)) include(column(point.date), static_cast<double>(point.level));
  }

  // The straight line from `a` to `b`, clipped to the chart's time.
  void line(const HistoryPoint& a, const HistoryPoint& b) {
    const AbsoluteTime from = std::max(a.date, start_);
    const AbsoluteTime to = std::min(b.date, end_);
    // A line that lies wholly before or after the chart's time ends up with its clipped ends
    // swapped.
    if (from > to) return;
    const double span = b.date - a.date;
    const auto levelAt = [&](AbsoluteTime t) {
      // Two readings at the same time would otherwise divide by zero.
      if (span <= 0) return static_cast<double>(b.level);
      return static_cast<double>(a.level) + static_cast<double>(b.level - a.level) * (t - a.date) / span;
    };
    const int first = column(from);
    const int last = column(to);
    for (int c = first; c <= last; ++c) {
      // A straight line has its extremes in a column at the two edges, so two samples are enough.
      // Neighbours share the level at their common edge, which leaves no gap between their bars.
      const AbsoluteTime left = std::max(from, start_ + c * width_);
      const AbsoluteTime right = std::min(to, start_ + (c + 1) * width_);
      include(c, levelAt(left));
      include(c, levelAt(right));
    }
  }

  // On power from `from` until `to` (half-open unless both are the same time).
  void onPower(AbsoluteTime from, AbsoluteTime to) {
    if (from > end_ || to < start_) return;
    const int first = column(std::max(from, start_));
    int last = first;
    if (to > from) {
      // The end is exclusive: with 3600 s columns, start to start + 7200 gives ceil(2) - 1 = 1, so
      // columns 0 and 1. A stretch ending exactly at the start gives -1, which is raised to
      // `first`.
      const double reach = std::ceil((std::min(to, end_) - start_) / width_) - 1;
      last = std::max(first, static_cast<int>(std::min(reach, static_cast<double>(result_.levels.size() - 1))));
    }
    auto& spans = result_.charging;
    // The + 1 also joins spans that merely touch: after {0, 3}, one starting at column 4 extends
    // it.
    if (!spans.empty() && spans.back().last + 1 >= first) {
      spans.back().last = std::max(spans.back().last, last);
    } else {
      spans.push_back({first, last});
    }
  }

  // Call this last: column() and include() depend on the levels it moves out.
  ChartColumns take() { return std::move(result_); }

 private:
  void include(int c, double level) {
    auto& range = result_.levels[static_cast<std::size_t>(c)];
    if (!range) {
      range = LevelRange{level, level};
    } else {
      range->low = std::min(range->low, level);
      range->high = std::max(range->high, level);
    }
  }

  AbsoluteTime start_;
  AbsoluteTime end_;
  double width_;
  ChartColumns result_;
};

}  // namespace

double chartSpanSeconds(ChartSpan span) {
  switch (span) {
    case ChartSpan::day:
      return kDaySeconds;
    case ChartSpan::week:
      return 7 * kDaySeconds;
    case ChartSpan::fortnight:
      return 14 * kDaySeconds;
  }
  return kDaySeconds;
}

std::string_view chartSpanLabel(ChartSpan span) {
  switch (span) {
    case ChartSpan::day:
      return "24 h";
    case ChartSpan::week:
      return "7 d";
    case ChartSpan::fortnight:
      return "14 d";
  }
  return "24 h";
}

ChartColumns reduceHistory(const std::vector<HistoryPoint>& points, AbsoluteTime start, AbsoluteTime end, int columns) {
  // Keeps the column width above zero; paintChartColumns draws nothing for the empty result.
  if (columns <= 0 || !(end > start)) return {};
  Reducer reducer(start, end, columns);
  // Only the last reading before the chart's time can reach into it.
  auto first = std::lower_bound(points.begin(), points.end(), start,
                                [](const HistoryPoint& point, AbsoluteTime t) { return point.date < t; });
  if (first != points.begin()) --first;
  // The last reading visited may be joined to one after the end; line() and onPower() clip that
  // part.
  for (auto it = first; it != points.end() && it->date <= end; ++it) {
    reducer.reading(*it);
    const auto next = std::next(it);
    const bool joined = next != points.end() && next->date - it->date <= kChartGapSeconds;
    if (joined) reducer.line(*it, *next);
    if (it->onPower) reducer.onPower(it->date, joined ? next->date : it->date);
  }
  return reducer.take();
}

}  // namespace voltaro
