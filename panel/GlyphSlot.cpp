/*
 * Holds a row's battery glyph and adds a short pulse, a swell with a green glow, when the device
 * goes on power. setOnPower records when the pulse started, and isMoving and paint work out its
 * progress from the loop's clock, so no timer is kept here. The fill level comes separately from
 * the animator that show feeds.
 */
#include "panel/GlyphSlot.h"

#include <QPainter>
#include <cmath>

#include "glyphs/ContinuousCorners.h"
#include "panel/PanelStyle.h"

namespace voltaro {

using namespace panelpaint;

namespace {

// The charge pulse's value v at `t` seconds in: up over 0.18 s, down over 0.42 s.
double pulseValue(double t) {
  // Cubic ease in and out: halfway up, at 0.09 s, f is 0.5 and the value is 0.5.
  const auto cubic = [](double f) { return f < 0.5 ? 4 * f * f * f : 1 - std::pow(-2 * f + 2, 3) / 2; };
  if (t < 0) return 0;
  if (t < 0.18) return cubic(t / 0.18);
  if (t < 0.6) return 1 - cubic((t - 0.18) / 0.42);
  return 0;
}

}  // namespace

void GlyphSlot::show(const BatteryIcon& icon) {
  icon_ = icon;
  animator_.show(icon);
}

void GlyphSlot::setOnPower(bool onPower, bool reduceMotion) {
  // The first call only records the state, so a device already on power when first shown does not
  // pulse.
  if (known_ && onPower && !onPower_ && !reduceMotion) {
    ++pulses_;
    pulseStart_ = loop_.now();
  }
  known_ = true;
  onPower_ = onPower;
}

bool GlyphSlot::isMoving() const {
  // The 0.6 s must match the end of pulseValue, or the frames would stop before the glyph is back
  // at its normal size.
  return animator_.isAnimating() || (pulseStart_ && loop_.now() - *pulseStart_ < 0.6);
}

void GlyphSlot::paint(QPainter& painter, const QRectF& frame, const GlyphAppearance& look, double reveal,
                      std::optional<QColor> tint) const {
  BatteryIcon icon = icon_;
  if (tint) icon.tint = tint;
  const double v = pulseStart_ ? pulseValue(loop_.now() - *pulseStart_) : 0;
  painter.save();
  if (v > 0) {
    const QPointF c = frame.center();
    painter.translate(c);
    painter.scale(1 + 0.08 * v, 1 + 0.08 * v);
    painter.translate(-c);
    // A soft green glow around the glyph.
    const QColor green = systemGreen(look.appearance);
    // The three fills overlap, so the glow is strongest near the glyph. At the peak they reach out
    // 4, 2.67 and 1.33, each with an alpha of 0.175.
    for (int ring = 3; ring >= 1; --ring) {
      const double grow = 4 * v * ring / 3;
      painter.fillPath(continuousRoundedRect(frame.adjusted(-grow, -grow, grow, grow), frame.height() / 3 + grow),
                       withAlpha(green, 0.7 * v / 4));
    }
  }
  icon.paint(painter, frame, look, animator_.drawnLevel() * reveal);
  painter.restore();
}

}  // namespace voltaro
