/*
 * Cross-fades a right-aligned text into its successor. set keeps the outgoing text and restarts a
 * progress value from 0 to 1, from which paint derives both offsets and opacities.
 */
#include "panel/LevelRoll.h"

#include <QFontMetricsF>
#include <QPainter>

#include "panel/PanelStyle.h"

namespace voltaro {

using namespace panelpaint;

void LevelRoll::set(const std::string& text, AbsoluteTime now, bool animated) {
  // An unchanged text must not disturb a roll that is still running.
  if (text == text_) return;
  previous_ = text_;
  text_ = text;
  if (animated) {
    // A change in the middle of a roll starts over with the latest text as the outgoing one; the
    // text before it is dropped.
    roll_.jump(0);
    roll_.animate(1, MotionCurve::springing(0.3, 1), now);
  } else {
    roll_.jump(1);
  }
}

void LevelRoll::paint(QPainter& painter, const QFont& font, const QColor& color, double right, double centerY,
                      AbsoluteTime now) const {
  const QFontMetricsF metrics(font);
  painter.setFont(font);
  const double r = clamp01(roll_.value(now));
  const double h = metrics.height();
  const auto draw = [&](const std::string& text, double dy, double alpha) {
    if (alpha <= 0 || text.empty()) return;
    const QString s = q(text);
    const double w = metrics.horizontalAdvance(s);
    painter.save();
    painter.setOpacity(painter.opacity() * alpha);
    painter.setPen(color);
    painter.drawText(QPointF(right - w, centerY - h / 2 + metrics.ascent() + dy), s);
    painter.restore();
  };
  // With a line height of 20 and r at 0.25, the old text sits 3 above its place at 75 percent and
  // the new one 9 below at 25 percent.
  if (r < 1) draw(previous_, -h * 0.6 * r, 1 - r);
  draw(text_, h * 0.6 * (1 - r), r);
}

double LevelRoll::width(const QFont& font) const { return QFontMetricsF(font).horizontalAdvance(q(text_)); }

}  // namespace voltaro
