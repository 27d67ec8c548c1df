#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "panel/HistoryChartView.h"
#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;
constexpr int kPointsIn14Days = 14 * 24 * 60;  // a reading a minute: 20 160

void ensureApplication() {
  static std::unique_ptr<QApplication> app;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "history_chart_bench";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<QApplication>(argc, argv);
}

// Fourteen days of a reading a minute: drains of a day and evening charges.
std::vector<HistoryPoint> fortnight() {
  std::vector<HistoryPoint> points;
  points.reserve(kPointsIn14Days);
  double level = 100;
  bool onPower = false;
  for (int minute = 0; minute < kPointsIn14Days; ++minute) {
    const int hour = (minute / 60) % 24;
    if (hour == 21 && !onPower) onPower = true;
    level = onPower ? std::min(100.0, level + 1) : std::max(5.0, level - 0.07);
    if (onPower && level >= 100 && hour >= 23) onPower = false;
    points.push_back({kNow - 14 * 86400 + minute * 60.0, static_cast<std::int64_t>(level), onPower});
  }
  return points;
}

// The points reduced to the 2× chart's pixel columns.
void reduce14Days(benchmark::State& state) {
  const auto points = fortnight();
  for (auto _ : state) {
    benchmark::DoNotOptimize(reduceHistory(points, kNow - 14 * 86400, kNow, 572));
  }
  state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(reduce14Days)->Unit(benchmark::kMicrosecond);

// The whole chart as the panel draws it at 2×: the toggles, the labels, the
// rate, and the points reduced afresh each frame (the list's time moves on).
void draw14DaysAt2x(benchmark::State& state) {
  ensureApplication();
  ManualLoop loop(kNow);
  SymbolSet symbols;
  const PanelStyle style = PanelStyle::fromPalette(QApplication::palette(), QApplication::font());
  HistoryChartView chart(style, loop, symbols, false);
  chart.reveal(true, false);
  chart.setPoints(fortnight());
  HistoryChartContent content{HistoryKey::of(DeviceKind::iPhone), ChartSpan::fortnight, kNow,
                              "Draining about 6 % an hour"};
  chart.setContent(content);
  chart.resize(344, chart.sizeHint().height());
  QImage image(chart.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  int frame = 0;
  for (auto _ : state) {
    content.now = kNow + (frame++ % 2);
    chart.setContent(content);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    chart.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(draw14DaysAt2x)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voltaro
