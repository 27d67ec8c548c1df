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
    for (int size : kTrayIconSizesInPixels) {
      QImage square(size, size, QImage::Format_ARGB32);
      square.fill(colour);
      images.push_back(square);
    }
    return images;
  }

  // The tray's foreground colour changed.
  void changeForeground() {
    if (onForegroundChanged) onForegroundChanged();
  }

  QColor colour = QColor(0x11, 0x22, 0x33, 0x80);
  std::vector<MenuBarImage> rendered;
};

}  // namespace voltaro::testing
