#include "glyphs/BatteryWithLevel.h"

#include <QTransform>
#include <algorithm>

#include "glyphs/BatteryShapes.h"
#include "glyphs/CompositingGroup.h"

namespace voltaro {

void BatteryWithLevel::paint(QPainter& painter, const QRectF& frame) const {
  // The metrics come from the frame's size alone; the frame's origin moves
  // the whole drawing.
  const QRectF local(QPointF(0, 0), frame.size());
  const GlyphMetrics metrics = GlyphMetrics::of(local);
  const QPainterPath charge = BatteryCharge{static_cast<double>(level), false}.path(local);
  const GlyphText text = glyphText(QString::number(level), numberSize, QFont::Black);
  const QPointF textOrigin = metrics.body.center() - QPointF(text.size.width() / 2, text.size.height() / 2);
  const QPainterPath digits = QTransform::fromTranslate(textOrigin.x(), textOrigin.y()).map(text.path);

  painter.save();
  painter.translate(frame.topLeft());
  painter.setRenderHint(QPainter::Antialiasing);
  const double opacity = painter.opacity();
  painter.setOpacity(opacity * 0.9);
  painter.fillPath(BatteryCase().path(local), tint);
  painter.setOpacity(opacity);

  const QRectF bounds = local.united(digits.boundingRect());
  {
    // The digits, shown only where the fill is not. Masking with a full
    // rectangle minus the fill is clearing the fill's coverage out of the
    // group (a composition mode only acts inside the shape drawn).
    CompositingGroup group(painter, bounds);
    group.painter().fillPath(digits, tint);
    group.painter().setCompositionMode(QPainter::CompositionMode_DestinationOut);
    group.painter().fillPath(charge, Qt::black);
  }
  {
    // The fill, with the digits as holes.
    CompositingGroup group(painter, bounds);
    group.painter().fillPath(charge, tint);
    group.painter().setCompositionMode(QPainter::CompositionMode_DestinationOut);
    group.painter().fillPath(digits, Qt::black);
  }
  painter.restore();
}

QSizeF BatteryWithNumber::layoutSize() const {
  const QSizeF battery = BatteryWithLevel::layoutSize(kBatteryFontSize);
  if (!showsBolt) return battery;
  const QSizeF bolt = boltSymbolPath(kBoltPointSize, QFont::Bold).boundingRect().size();
  return {bolt.width() + kSpacing + battery.width(), std::max(bolt.height(), battery.height())};
}

void BatteryWithNumber::paint(QPainter& painter, const QPointF& origin) const {
  const QSizeF row = layoutSize();
  const QSizeF battery = BatteryWithLevel::layoutSize(kBatteryFontSize);
  double x = origin.x();
  if (showsBolt) {
    const QPainterPath bolt = boltSymbolPath(kBoltPointSize, QFont::Bold);
    const QRectF box = bolt.boundingRect();
    const QPointF at(x - box.left(), origin.y() + (row.height() - box.height()) / 2 - box.top());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QTransform::fromTranslate(at.x(), at.y()).map(bolt), tint);
    painter.restore();
    x += box.width() + kSpacing;
  }
  const QRectF frame(QPointF(x, origin.y() + (row.height() - battery.height()) / 2), battery);
  BatteryWithLevel{reading.level, tint, numberSize()}.paint(painter, frame);
}

}  // namespace voltaro
