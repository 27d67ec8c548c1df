#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "glyphs/BatteryIcon.h"
#include "glyphs/BatteryShapes.h"

namespace voltaro {
namespace {

const QRectF kFrame(QPointF(0, 0), BatteryIcon::layoutSize(13));

// Every level 0–100 once per iteration; items are paths built.
void chargePathSweep(benchmark::State& state) {
  const bool hasBolt = state.range(0) != 0;
  for (auto _ : state) {
    for (int level = 0; level <= 100; ++level) {
      benchmark::DoNotOptimize(BatteryCharge{static_cast<double>(level), hasBolt}.path(kFrame));
    }
  }
  state.SetItemsProcessed(state.iterations() * 101);
}
BENCHMARK(chargePathSweep)->Arg(0)->Arg(1)->ArgName("bolt");

// One charging path at a level: a low fill stops short of the bolt, a high
// one has it cut out.
void chargePathAt(benchmark::State& state) {
  const double level = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(BatteryCharge{level, true}.path(kFrame));
}
BENCHMARK(chargePathAt)->Arg(0)->Arg(30)->Arg(80)->ArgName("level");

void casePath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BatteryCase().path(kFrame));
}
BENCHMARK(casePath);

// One animation frame: both paths rebuilt and rasterised at 2×, the level
// moving each time so nothing is reused.
void iconFrameAt2x(benchmark::State& state) {
  const bool charging = state.range(0) != 0;
  // The casts drop fractions, so one extra pixel each way keeps the frame's right and bottom edges
  // inside the image.
  QImage image(static_cast<int>(kFrame.width() * 2) + 1, static_cast<int>(kFrame.height() * 2) + 1,
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  const GlyphAppearance look;
  BatteryIcon icon;
  icon.reading = BatteryReading{57, charging ? ChargeState::charging : ChargeState::onBattery, 0};
  double level = 0;
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(painter, kFrame, look, level);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    // Level runs 0, 0.7, 1.4 and so on to about 100.1, then restarts at 0.
    level = level >= 100 ? 0 : level + 0.7;
  }
}
BENCHMARK(iconFrameAt2x)->Arg(0)->Arg(1)->ArgName("charging")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voltaro
