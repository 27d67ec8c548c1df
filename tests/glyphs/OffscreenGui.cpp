/*
 * Lets drawing tests run without a display, and makes and samples images whose pixels are denser
 * than their points.
 */
#include "tests/glyphs/OffscreenGui.h"

#include <QGuiApplication>
#include <cmath>
#include <memory>

namespace voltaro::testing {

void ensureOffscreenGui() {
  // QGuiApplication keeps referring to argc and argv for as long as it lives, hence the static
  // storage.
  static int argc = 1;
  static char name[] = "glyphs_tests";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  // Read while the application is being constructed, so it has to be set before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

QImage transparentImage(const QSizeF& size, double scale) {
  // Rounded up so a fractional size keeps its last edge: 10.1 points at scale 2 become 21 pixels.
  QImage image(static_cast<int>(std::ceil(size.width() * scale)), static_cast<int>(std::ceil(size.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  return image;
}

QColor pixelAt(const QImage& image, double x, double y) {
  const double scale = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale));
}

}  // namespace voltaro::testing
