#pragma once

#include <QColor>
#include <QImage>
#include <vector>

#include "tray/TrayIconRenderer.h"

namespace voltaro::testing {

// Solid squares at every tray size, in `colour`; records what it drew.
// Header only: the support library has no Qt.
class FakeTrayIconRenderer final : public TrayIconRenderer {
 public:
  std::vector<QImage> render(const MenuBarImage& image) override {
    rendered.push_back(image);
    std::vector<QImage> images;
    for (int size : kTrayIconSizesInPixels) images.push_back(square(size));
    return images;
  }
  // Twice as wide as high, in `colour`.
  std::vector<QImage> renderWithTitle(const MenuBarImage& image) override {
    rendered.push_back(image);
    std::vector<QImage> images;
    for (int size : kTrayIconSizesInPixels) {
      QImage wide(2 * size, size, QImage::Format_ARGB32);
      wide.fill(colour);
      images.push_back(wide);
    }
    return images;
  }
  // Not recorded: `rendered` counts whole drawings.
  QImage renderSquare(const MenuBarImage&, int pixels) override { return square(pixels); }

  void trayBackgroundSeen(const QColor& background) override { backgrounds.push_back(background); }

  // The tray's foreground colour changed.
  void changeForeground() {
    if (onForegroundChanged) onForegroundChanged();
  }

  QImage square(int pixels) const {
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
  }

  QColor colour = QColor(0x11, 0x22, 0x33, 0x80);
  std::vector<MenuBarImage> rendered;
  std::vector<QColor> backgrounds;  // as the tray items saw them
};

}  // namespace voltaro::testing
