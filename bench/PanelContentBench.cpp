/*
 * Times the battery panel with real content, painted off screen at double resolution. One
 * benchmark builds a new panel in each pass; the other builds it once and repaints a single moment
 * of its entrance. A hand-driven loop supplies the time, so animations move only when a benchmark
 * advances it. The application object must exist before any widget, so both start with
 * ensureApplication.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "panel/BatteryPanel.h"
#include "testing/ManualLoop.h"
#include "tools/probe/PanelScenes.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;

void ensureApplication() {
  static std::unique_ptr<QApplication> app;
  // A process can have only one QApplication, and both benchmarks come through here. Qt keeps
  // referring to argc and argv, hence the statics.
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "panel_content_bench";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<QApplication>(argc, argv);
}

struct NoReducedMotion final : ReduceMotionSetting {
  bool reducesMotion() const override { return false; }
};

// Twice the widget's size in pixels with a ratio of 2, so painting still uses the widget's own
// coordinates.
QImage imageFor(const QWidget& widget) {
  QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  return image;
}

// What each opening costs: the typical panel built, laid out and painted
// fully revealed at 2×.
void buildAndPaintTypicalAt2x(benchmark::State& state) {
  ensureApplication();
  SymbolSet symbols;
  NoReducedMotion reduceMotion;
  auto source = *probe::panelScene("typical", kNow);
  for (auto _ : state) {
    // Declared before the panel, so it is destroyed after the panel that refers to it.
    ManualLoop loop(kNow);
    BatteryPanel panel({loop, source, reduceMotion, symbols, nullptr, nullptr});
    // Lets show() run its normal course without a window appearing.
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    panel.setReveal({true, true});
    // Moves the manual clock past the entrance without any real waiting, so the paint below sees
    // the finished state.
    loop.advance(1);
    panel.resize(panel.idealSize());
    QImage image = imageFor(panel);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    panel.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(buildAndPaintTypicalAt2x)->Unit(benchmark::kMillisecond);

// One frame in the middle of the staggered entrance: every item at its own
// opacity and offset, the glyphs' fill part-grown.
void revealFrameAt2x(benchmark::State& state) {
  ensureApplication();
  SymbolSet symbols;
  NoReducedMotion reduceMotion;
  auto source = *probe::panelScene("typical", kNow);
  ManualLoop loop(kNow);
  BatteryPanel panel({loop, source, reduceMotion, symbols, nullptr, nullptr});
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  panel.show();
  panel.resize(panel.idealSize());
  panel.setReveal({true, false});
  // The clock stops here and the loop never advances it, so each pass repaints the same part-way
  // frame.
  loop.advance(0.25);
  QImage image = imageFor(panel);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    panel.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(revealFrameAt2x)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voltaro
