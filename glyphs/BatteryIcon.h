#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <optional>

#include "glyphs/GlyphStyle.h"
#include "model/BatteryReading.h"

namespace voltaro {

// The general battery glyph: the case at 0.4 opacity and the charge over it,
// both in one colour. A value; the animated fill level is kept by
// BatteryIconAnimator and passed to paint().
struct BatteryIcon {
  std::optional<BatteryReading> reading;
  std::optional<QColor> tint;
  bool fillIsRevealed = true;  // set false by containers that reveal the fill later

  // The glyph frame at a font size.
  static QSizeF layoutSize(double fontPointSize) { return batterySymbolSize(fontPointSize); }

  // The level the charge settles at: the reading's when revealed, else 0.
  double fillLevel() const;
  bool hasBolt() const;
  // The tint; else the secondary label colour without a reading; else the
  // default colour rule, resolved for the appearance being drawn.
  QColor color(const GlyphAppearance& look) const;

  // Draws filling `frame`, the charge at `drawnLevel` (fillLevel() when none).
  void paint(QPainter& painter, const QRectF& frame, const GlyphAppearance& look,
             std::optional<double> drawnLevel = std::nullopt) const;
};

// Charging, full or plugged in: green; else 20 or below: red; else black in
// the light appearance and white in the dark.
QColor defaultGlyphColor(const BatteryReading& reading, Appearance appearance);

// Whether the state shows the charging bolt.
bool showsChargingBolt(ChargeState state);

}  // namespace voltaro
