/*
 * Supplies the sizes, colours and outlines that glyphs are drawn from. Bolts and text come back as
 * plain paths placed from the origin, so callers can move, fill or cut with them. Text is laid out
 * at one reference size and scaled down together with its measured box, which keeps the two in
 * proportion at any point size.
 */
#include "glyphs/GlyphStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include "glyphs/BatteryShapes.h"

namespace voltaro {
namespace {

// Text outlines are taken at this pixel size and scaled, so any fractional
// point size comes out exact whatever the device's resolution.
constexpr int kReferencePixelSize = 100;

}  // namespace

GlyphAppearance GlyphAppearance::fromPalette(const QPalette& palette) {
  GlyphAppearance look;
  // Only the window colour decides here, unlike isDarkPalette(), which also looks at the text.
  look.appearance = palette.color(QPalette::Window).lightness() < 128 ? Appearance::dark : Appearance::light;
  look.secondaryLabel = palette.color(QPalette::PlaceholderText);
  return look;
}

QSizeF batterySymbolSize(double fontPointSize) {
  return {kBatterySymbolAspect * fontPointSize, fontPointSize};
}

QPainterPath boltSymbolPath(double pointSize, QFont::Weight weight) {
  // The same six-corner bolt as the glyph's, 1.05 em tall.
  const double b = 1.05 * pointSize;
  const double a = 0.68 * b;
  // Outline width grows with weight: 0.048 em regular, 0.084 em bold.
  const double outline = pointSize * 0.012 * static_cast<int>(weight) / 100;
  QPolygonF polygon;
  for (const QPointF& uv : kBoltCorners) {
    // The stroke reaches half its width beyond the polygon, so the corners are shifted by that
    // much to make room. At 10 points bold, b is 10.5, a is 7.14 and the outline 0.84, a shift of
    // 0.42.
    polygon << QPointF(outline / 2 + (uv.x() - 0.02) * a, outline / 2 + uv.y() * b);
  }
  QPainterPath bolt;
  bolt.setFillRule(Qt::WindingFill);
  bolt.addPolygon(polygon);
  bolt.closeSubpath();
  QPainterPathStroker stroker;
  stroker.setWidth(outline);
  // Round joins stay within half the stroke width of a corner; mitred ones would spike past it at
  // the bolt's sharp tips.
  stroker.setJoinStyle(Qt::RoundJoin);
  QPainterPath thick = bolt.united(stroker.createStroke(bolt));
  thick.setFillRule(Qt::WindingFill);
  return thick;
}

QColor primaryLabelColor(Appearance appearance) {
  return appearance == Appearance::dark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor systemGreen(Appearance appearance) {
  return appearance == Appearance::dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QColor systemRed(Appearance appearance) {
  return appearance == Appearance::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor systemYellow(Appearance appearance) {
  return appearance == Appearance::dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

GlyphText glyphText(const QString& text, double pointSize, QFont::Weight weight) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(kReferencePixelSize);
  font.setWeight(weight);
  // Hinting would snap the outline to the 100-pixel grid, and scaling would carry that distortion
  // along.
  font.setHintingPreference(QFont::PreferNoHinting);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  font.setFeature(QFont::Tag("tnum"), 1);
#endif
  const QFontMetricsF metrics(font);
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // The y coordinate is the baseline, so the ascent puts the top of the text box at 0.
  path.addText(0, metrics.ascent(), font, text);
  const double scale = pointSize / kReferencePixelSize;
  GlyphText result;
  result.path = QTransform::fromScale(scale, scale).map(path);
  result.path.setFillRule(Qt::WindingFill);
  // The box comes from the font's metrics, not the ink, so its height is the same for every string
  // and centred numbers do not shift vertically as their digits change.
  result.size = QSizeF(metrics.horizontalAdvance(text) * scale, (metrics.ascent() + metrics.descent()) * scale);
  return result;
}

}  // namespace voltaro
