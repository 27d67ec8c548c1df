#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <array>

namespace voltaro {

// The measures every battery shape derives from the rectangle it draws in
// (y grows downwards).
struct GlyphMetrics {
  double bodyHeight = 0;    // H = min(0.52 w, h)
  QRectF body;              // the case, left-aligned and centred vertically
  QRectF cap;               // the terminal, its right edge on the rectangle's
  double stroke = 0;        // case line width, 0.095 H
  double cornerRadius = 0;  // body corner radius, 0.34 H

  static GlyphMetrics of(const QRectF& rect);
  // The body inset by 1.9 strokes: where the charge goes.
  QRectF innerArea() const;
  double innerCornerRadius() const;
  // The bolt's frame: a = 0.68 b wide, b = 1.02 × inner height tall.
  QSizeF boltSize() const;
};

// The bolt's six corners in drawing order, as fractions (u across, v down)
// of its frame.
inline constexpr std::array<QPointF, 6> kBoltCorners = {
    QPointF(0.64, 0), QPointF(0.02, 0.58), QPointF(0.45, 0.58),
    QPointF(0.36, 1), QPointF(0.98, 0.42), QPointF(0.55, 0.42)};

// The charging bolt: its corners in a frame of boltSize() centred on the body.
QPolygonF boltPolygon(const GlyphMetrics& metrics);

// The case: the stroked body outline (lying exactly inside the body
// rectangle) plus the cap with rounded right corners.
struct BatteryCase {
  QPainterPath path(const QRectF& rect) const;
};

// The fill for a level in percent (clamped to 0–100), with the bolt cut into
// it or standing clear of it.
struct BatteryCharge {
  double level = 0;
  bool hasBolt = false;

  QPainterPath path(const QRectF& rect) const;
  // The filled fraction of the inner width, 0–1.
  static double fraction(double level);
};

}  // namespace voltaro
