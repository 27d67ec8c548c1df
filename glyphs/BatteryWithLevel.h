#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <cstdint>

#include "glyphs/GlyphStyle.h"
#include "model/BatteryReading.h"

namespace voltaro {

// A battery with its level written inside: the case at 0.9 opacity, the
// digits where the fill is not, and the fill with the digits cut out of it.
struct BatteryWithLevel {
  std::int64_t level = 0;
  QColor tint;
  double numberSize = 10;  // points

  static QSizeF layoutSize(double fontPointSize) { return batterySymbolSize(fontPointSize); }
  void paint(QPainter& painter, const QRectF& frame) const;
};

// The menu-bar glyph for the "inside" percentage: an optional bolt, then the
// battery with the number, vertically centred, 1.5 points apart.
struct BatteryWithNumber {
  BatteryReading reading;
  QColor tint;
  bool showsBolt = false;

  static constexpr double kSpacing = 1.5;
  static constexpr double kBoltPointSize = 10;
  static constexpr double kBatteryFontSize = 18;

  // 8.5 points for exactly 100, else 10.
  double numberSize() const { return reading.level == 100 ? 8.5 : 10; }
  QSizeF layoutSize() const;
  // Draws the row with its top left at `origin`.
  void paint(QPainter& painter, const QPointF& origin) const;
};

}  // namespace voltaro
