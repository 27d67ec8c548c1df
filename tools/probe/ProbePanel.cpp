// voltaro-probe panel-window: draws the panel window, fully revealed around a
// stand-in content, over a backdrop, into a PNG file.
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "testing/ManualLoop.h"
#include "panel/PanelChrome.h"
#include "panel/PanelWindow.h"
#include "tools/probe/PanelPlaceholder.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbeLook.h"

namespace voltaro::probe {
namespace {

// Image pixels per point, so the PNG is twice the window's size each way.
constexpr double kScale = 2;
constexpr int kBackdropMargin = 24;

// A desktop-like backdrop: a diagonal gradient with bars, so translucency shows.
void paintBackdrop(QPainter& painter, const QRectF& rect, bool dark) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  gradient.setColorAt(0, dark ? QColor(20, 40, 90) : QColor(120, 170, 230));
  gradient.setColorAt(1, dark ? QColor(90, 30, 70) : QColor(240, 180, 120));
  painter.fillRect(rect, gradient);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 60));
  // Each bar is 16 points wide, repeats every 48 and leans right by the full height. Starting one
  // height to the left fills the top left corner: in a rect 200 high at x 0, the first bar's foot
  // is at -200 and its top at 0.
  for (double x = rect.left() - rect.height(); x < rect.right(); x += 48)
    painter.drawPolygon(QPolygonF({QPointF(x, rect.bottom()), QPointF(x + 16, rect.bottom()),
                                   QPointF(x + 16 + rect.height(), rect.top()), QPointF(x + rect.height(), rect.top())}));
}

constexpr const char* kUsage =
    "usage: voltaro-probe panel-window --appearance light|dark [--opaque] [--at SECONDS] --out FILE\n"
    "--opaque draws it as on a desktop without a compositor; --at draws the reveal that\n"
    "many seconds in (default: its end).\n";

int usage(const std::string& problem) { return probeUsageError("panel-window", problem, kUsage); }

int runPanel(const std::vector<std::string>& args) {
  bool dark = false;
  bool opaque = false;
  std::string out;
  double at = 2;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // The one option without a value, so it is handled before the check that a value follows.
    if (flag == "--opaque") {
      opaque = true;
      continue;
    }
    if (i + 1 >= args.size()) return usage(flag + " needs a value");
    const std::string& value = args[++i];
    // A wrong appearance value fails this condition and reaches the second --appearance branch,
    // which reports it.
    if (flag == "--appearance" && (value == "light" || value == "dark")) dark = value == "dark";
    else if (flag == "--out") out = value;
    else if (flag == "--at") at = std::atof(value.c_str());
    else if (flag == "--appearance") return usage("--appearance must be light or dark");
    else return usage("unknown option " + flag);
  }
  if (out.empty()) return usage("--out is required");

  // Arguments are checked first, so usage errors need no Qt. The platform must be chosen before
  // QApplication is constructed, and the palette set before the panel creates its widgets.
  preferOffscreenPlatform();
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setPalette(probePalette(dark));

  ManualLoop loop;
  NoReducedMotion reduceMotion;
  PanelWindowOptions options;
  // Answers for the desktop, so --opaque works whatever the probe runs on.
  options.isComposited = [opaque] { return !opaque; };
  PanelWindow panel(loop, reduceMotion, [](const PanelRequest&) { return std::make_unique<PanelPlaceholder>(); },
                    options);
  panel.present({.anchor = ScreenPoint{200, 0}, .showsSettings = false});
  // The reveal starts with present() and is moved to the requested second by advancing the loop,
  // not by waiting. Qt's own queued events are then processed so that the window is up to date
  // when rendered.
  loop.advance(at);
  QApplication::processEvents();

  QWidget* window = panel.window();
  // The backdrop shows 24 points on each side: a 300 by 200 window gives 348 by 248 points, or 696
  // by 496 pixels.
  const QSize size = window->size() + QSize(2 * kBackdropMargin, 2 * kBackdropMargin);
  QImage image(size * kScale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(kScale);
  QPainter painter(&image);
  paintBackdrop(painter, QRectF(QPointF(0, 0), QSizeF(size)), dark);
  const QPoint origin(kBackdropMargin, kBackdropMargin);
  // Without a compositor the server cuts the window to its one-bit mask.
  if (!window->mask().isEmpty()) painter.setClipRegion(window->mask().translated(origin));
  // DrawChildren alone leaves out the window's own background, which would otherwise be painted
  // over the backdrop.
  window->render(&painter, origin, QRegion(), QWidget::DrawChildren);
  // Painting must be finished before the image is saved.
  painter.end();
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "voltaro-probe panel-window: couldn't write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

const bool registered = registerProbeCommand(
    {"panel-window", "draws the panel window's chrome around stand-in content to a PNG", kUsage, runPanel});

}  // namespace
}  // namespace voltaro::probe
