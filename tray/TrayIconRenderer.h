#pragma once

#include <QColor>
#include <QImage>
#include <array>
#include <functional>
#include <vector>

#include "tray/MenuBarImage.h"

namespace voltaro {

// The square pixmap sizes a tray item offers, in device pixels.
inline constexpr std::array<int, 6> kTrayIconSizesInPixels{16, 22, 24, 32, 48, 64};

// Turns a menu-bar image into the tray item's pixmaps. Main thread only.
class TrayIconRenderer {
 public:
  virtual ~TrayIconRenderer() = default;

  // One square ARGB32 image per size in kTrayIconSizesInPixels, in that order:
  // the glyph centred with a one-pixel margin; a template image drawn in the
  // tray's foreground colour, a tinted one in its own colours.
  virtual std::vector<QImage> render(const MenuBarImage& image) = 0;
  // The same picture as one square ARGB32 image of `pixels` (any size).
  virtual QImage renderSquare(const MenuBarImage& image, int pixels) = 0;
  // For trays that show no title: the picture with its title drawn to the
  // right of the glyph, in the tray's foreground colour, one image per height
  // in kTrayIconSizesInPixels, as wide as glyph and title need. Without a
  // title, the squares of render().
  virtual std::vector<QImage> renderWithTitle(const MenuBarImage& image) = 0;

  // The colour behind the tray's icons, as a tray item saw it; passed on to
  // whatever decides the foreground.
  virtual void trayBackgroundSeen(const QColor& background) { (void)background; }

  // Called when the tray's foreground colour changed (a template image must be
  // drawn again). Set by the tray item.
  std::function<void()> onForegroundChanged;
};

}  // namespace voltaro
