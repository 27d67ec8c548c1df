#pragma once

#include <QColor>
#include <QImage>
#include <vector>

#include "tray/TrayIconRenderer.h"
#include "tray/TrayForeground.h"

namespace voltaro {

class SymbolSet;

// Draws the menu-bar image with our glyphs: the battery glyph at its font
// size, or the plug symbol, scaled to fit each square size less a margin of
// one device pixel, centred on a transparent background. An untinted image is
// drawn in the tray's foreground colour; yellow, green and red keep their own.
// Where the foreground is a guess, an untinted image and its title get a
// one-pixel outline of the opposite lightness, which reads on any bar.
class GlyphTrayIconRenderer final : public TrayIconRenderer {
 public:
  // Both are non-owned and must outlive the renderer, which takes over
  // foreground.onChanged.
  GlyphTrayIconRenderer(TrayForeground& foreground, SymbolSet& symbols);
  ~GlyphTrayIconRenderer() override;

  std::vector<QImage> render(const MenuBarImage& image) override;
  QImage renderSquare(const MenuBarImage& image, int pixels) override;
  std::vector<QImage> renderWithTitle(const MenuBarImage& image) override;
  void trayBackgroundSeen(const QColor& background) override { foreground_.trayBackgroundSeen(background); }
  // The glyph in a square of `pixels` with the title right of it.
  QImage renderWide(const MenuBarImage& image, int pixels);

  static constexpr double kBatteryIconFontSize = 15;
  static constexpr int kMarginInPixels = 1;
  // The title's digits as a share of the image's height, and the space
  // between glyph and title.
  static constexpr double kTitleFontShare = 0.55;
  static constexpr double kTitleGapShare = 0.08;
  static constexpr int kOutlineAlpha = 210;

 private:
  QColor colorFor(const MenuBarImage& image) const;
  void paintGlyph(QPainter& painter, const MenuBarImage& image, const QRectF& box, const QColor& color);
  // Paints the glyph into the square of `pixels` at the canvas's left edge.
  void paintSquare(QImage& canvas, const MenuBarImage& image, int pixels);
  // Whether `image` gets the outline.
  bool isOutlined(const MenuBarImage& image) const;

  TrayForeground& foreground_;  // non-owned
  SymbolSet& symbols_;          // non-owned
};

// The tint's colour, drawn over a panel whose foreground is `foreground`
// (a light foreground means a dark panel).
QColor menuBarTintColor(MenuBarTint tint, const QColor& foreground);

}  // namespace voltaro
