#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "panel/PanelChrome.h"
#include "tools/probe/PanelPlaceholder.h"

namespace voltaro {
namespace {

void ensureApplication() {
  static std::unique_ptr<QApplication> app;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "panel_bench";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<QApplication>(argc, argv);
}

// One frame of the reveal: a new look laid out (unroll mask, slide, content
// opacity) and the whole panel painted at 2×, the content through its
// opacity pass. Two looks alternate so every frame does the work.
void revealFrameAt2x(benchmark::State& state) {
  ensureApplication();
  PanelChrome chrome;
  auto content = std::make_unique<probe::PanelPlaceholder>();
  chrome.setContent(content.get());
  const QSize size = content->idealSize();
  chrome.resize(size);
  QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  const PanelLook looks[] = {{0.55, 4.5, 1, 0.4, true, false, true, true}, {0.6, 4, 1, 0.5, true, false, true, true}};
  int i = 0;
  for (auto _ : state) {
    chrome.setLook(looks[i++ % 2]);
    QCoreApplication::sendPostedEvents();  // the layout the new look asked for
    image.fill(Qt::transparent);
    QPainter painter(&image);
    chrome.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["height"] = size.height();
}
BENCHMARK(revealFrameAt2x)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace voltaro
