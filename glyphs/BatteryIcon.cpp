/*
 * Picks one colour for the glyph from its tint, charge state and level, then paints the faint case
 * and the full-strength charge over it in that colour.
 */
#include "glyphs/BatteryIcon.h"

#include "glyphs/BatteryShapes.h"

namespace voltaro {

bool showsChargingBolt(ChargeState state) {
  return state == ChargeState::charging || state == ChargeState::full || state == ChargeState::pluggedIn;
}

QColor defaultGlyphColor(const BatteryReading& reading, Appearance appearance) {
  if (showsChargingBolt(reading.state)) return systemGreen(appearance);
  // The bolt states have already returned, so a level of 15 is green while charging and red on
  // battery; 21 on battery gets the label colour.
  if (reading.level <= 20) return systemRed(appearance);
  return primaryLabelColor(appearance);
}

double BatteryIcon::fillLevel() const {
  return fillIsRevealed && reading ? static_cast<double>(reading->level) : 0;
}

bool BatteryIcon::hasBolt() const { return reading && showsChargingBolt(reading->state); }

QColor BatteryIcon::color(const GlyphAppearance& look) const {
  if (tint) return *tint;
  if (!reading) return look.secondaryLabel;
  return defaultGlyphColor(*reading, look.appearance);
}

void BatteryIcon::paint(QPainter& painter, const QRectF& frame, const GlyphAppearance& look,
                        std::optional<double> drawnLevel) const {
  const QColor fill = color(look);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double opacity = painter.opacity();
  // Scales the opacity the caller set instead of replacing it: at 0.5 the case is drawn at 0.2 and
  // the charge at 0.5.
  painter.setOpacity(opacity * 0.4);
  painter.fillPath(BatteryCase().path(frame), fill);
  painter.setOpacity(opacity);
  painter.fillPath(BatteryCharge{drawnLevel.value_or(fillLevel()), hasBolt()}.path(frame), fill);
  painter.restore();
}

}  // namespace voltaro
