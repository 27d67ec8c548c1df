#include "tray/GlyphTrayIconRenderer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "glyphs/BatteryIcon.h"
#include "glyphs/BatteryWithLevel.h"
#include "glyphs/GlyphStyle.h"
#include "glyphs/SymbolSet.h"

namespace voltaro {
namespace {

// A light foreground means the panel behind it is dark.
Appearance appearanceUnder(const QColor& foreground) {
  return foreground.lightnessF() > 0.5 ? Appearance::dark : Appearance::light;
}

// The offset that centres `size` in `box`, on whole pixels so that the
// glyph's straight edges stay sharp, never leaving the box.
QPointF centredOrigin(const QSizeF& size, const QRectF& box) {
  const auto along = [](double start, double room, double length) {
    const double centred = start + (room - length) / 2;
    return std::clamp(std::round(centred), start, std::max(start, start + room - length));
  };
  return {along(box.left(), box.width(), size.width()), along(box.top(), box.height(), size.height())};
}

// Paints a glyph of `natural` size (points) through `draw`, scaled to fit `box`.
template <typename Draw>
void paintFitted(QPainter& painter, const QSizeF& natural, const QRectF& box, Draw draw) {
  if (natural.isEmpty()) return;
  const double k = std::min(box.width() / natural.width(), box.height() / natural.height());
  const QPointF origin = centredOrigin(natural * k, box);
  painter.save();
  painter.translate(origin);
  painter.scale(k, k);
  draw();
  painter.restore();
}

// Rows per painted band: few enough spans per fill to stay below Qt's
// threshold for blending on its thread pool (96), whatever the glyph.
constexpr int kBandRows = 4;

// Opposite to `ink` in lightness, a little see-through.
QColor outlineColor(const QColor& ink) {
  const int value = ink.lightnessF() > 0.5 ? 0 : 255;
  return QColor(value, value, value, GlyphTrayIconRenderer::kOutlineAlpha);
}

QImage transparentLike(const QImage& canvas) {
  QImage layer(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  return layer;
}

// `layer` onto `canvas`; when `outline` is valid, first its shape in that
// colour one pixel out in every direction.
void composite(QImage& canvas, QImage layer, const QColor& outline) {
  QPainter painter(&canvas);
  if (outline.isValid()) {
    QImage shape = layer;
    QPainter tint(&shape);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shape.rect(), outline);
    tint.end();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 || dy != 0) painter.drawImage(QPoint(dx, dy), shape);
      }
    }
  }
  painter.drawImage(QPoint(0, 0), layer);
}

}  // namespace

QColor menuBarTintColor(MenuBarTint tint, const QColor& foreground) {
  const Appearance appearance = appearanceUnder(foreground);
  switch (tint) {
    case MenuBarTint::none: return foreground;
    case MenuBarTint::yellow: return systemYellow(appearance);
    case MenuBarTint::green: return systemGreen(appearance);
    case MenuBarTint::red: return systemRed(appearance);
  }
  return foreground;
}

GlyphTrayIconRenderer::GlyphTrayIconRenderer(TrayForeground& foreground, SymbolSet& symbols)
    : foreground_(foreground), symbols_(symbols) {
  foreground_.onChanged = [this] {
    if (onForegroundChanged) onForegroundChanged();
  };
}

GlyphTrayIconRenderer::~GlyphTrayIconRenderer() { foreground_.onChanged = nullptr; }

QColor GlyphTrayIconRenderer::colorFor(const MenuBarImage& image) const {
  return menuBarTintColor(image.tint, foreground_.color());
}

std::vector<QImage> GlyphTrayIconRenderer::render(const MenuBarImage& image) {
  std::vector<QImage> images;
  images.reserve(kTrayIconSizesInPixels.size());
  for (int pixels : kTrayIconSizesInPixels) images.push_back(renderSquare(image, pixels));
  return images;
}

QImage GlyphTrayIconRenderer::renderSquare(const MenuBarImage& image, int pixels) {
  QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  paintSquare(canvas, image, pixels);
  return canvas.convertToFormat(QImage::Format_ARGB32);
}

std::vector<QImage> GlyphTrayIconRenderer::renderWithTitle(const MenuBarImage& image) {
  if (image.title.empty()) return render(image);
  std::vector<QImage> images;
  images.reserve(kTrayIconSizesInPixels.size());
  for (int pixels : kTrayIconSizesInPixels) images.push_back(renderWide(image, pixels));
  return images;
}

QImage GlyphTrayIconRenderer::renderWide(const MenuBarImage& image, int pixels) {
  QFont font;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * kTitleFontShare))));
  font.setWeight(QFont::DemiBold);
  font.setHintingPreference(QFont::PreferFullHinting);
  const QString title = QString::fromStdString(image.title);
  const QFontMetricsF metrics(font);
  const int gap = std::max(1, static_cast<int>(std::lround(pixels * kTitleGapShare)));
  const int titleWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(title)));
  QImage canvas(pixels + gap + titleWidth + kMarginInPixels, pixels, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  paintSquare(canvas, image, pixels);

  QImage text = transparentLike(canvas);
  QPainter painter(&text);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  // The title is text on the panel: its foreground, never the glyph's tint.
  const QColor ink = foreground_.color();
  painter.setPen(ink);
  // Digits centred on the glyph's middle, on a whole-pixel baseline.
  const double baseline = std::round((pixels + metrics.capHeight()) / 2);
  painter.drawText(QPointF(pixels + gap, baseline), title);
  painter.end();
  composite(canvas, std::move(text), foreground_.isKnown() ? QColor() : outlineColor(ink));
  return canvas.convertToFormat(QImage::Format_ARGB32);
}

void GlyphTrayIconRenderer::paintSquare(QImage& canvas, const MenuBarImage& image, int pixels) {
  const int inner = pixels - 2 * kMarginInPixels;
  if (inner <= 0) return;
  const QRectF box(kMarginInPixels, kMarginInPixels, inner, inner);
  const QColor color = colorFor(image);

  QImage layer = transparentLike(canvas);
  QPainter painter(&layer);
  painter.setRenderHint(QPainter::Antialiasing);
  // Qt hands the blending of a fill to its GUI thread pool once the fill has
  // about a hundred spans, which a translucent antialiased glyph of 31 pixels
  // or more has. Painted in short bands, every fill stays on this thread, so
  // an icon update doesn't start pool threads that wake again to expire. The
  // pixels are the same: each band is clipped on whole rows.
  for (int top = 0; top < pixels; top += kBandRows) {
    painter.save();
    painter.setClipRect(box.intersected(QRectF(0, top, pixels, kBandRows)));
    paintGlyph(painter, image, box, color);
    painter.restore();
  }
  painter.end();
  composite(canvas, std::move(layer), isOutlined(image) ? outlineColor(color) : QColor());
}

bool GlyphTrayIconRenderer::isOutlined(const MenuBarImage& image) const {
  return image.isTemplate && !foreground_.isKnown();
}

void GlyphTrayIconRenderer::paintGlyph(QPainter& painter, const MenuBarImage& image, const QRectF& box,
                                       const QColor& color) {
  if (image.glyph == MenuBarGlyph::plugSymbol || !image.reading) {
    symbols_.paint(painter, "powerplug", box, color);
  } else if (image.glyph == MenuBarGlyph::batteryIcon) {
    const QSizeF natural = BatteryIcon::layoutSize(kBatteryIconFontSize);
    GlyphAppearance look;
    look.appearance = appearanceUnder(foreground_.color());
    paintFitted(painter, natural, box, [&] {
      BatteryIcon{image.reading, color}.paint(painter, QRectF(QPointF(0, 0), natural), look);
    });
  } else {
    const BatteryWithNumber glyph{*image.reading, color, image.showsBolt};
    paintFitted(painter, glyph.layoutSize(), box, [&] { glyph.paint(painter, QPointF(0, 0)); });
  }
}

}  // namespace voltaro
