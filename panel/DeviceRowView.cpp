/*
 * Draws one device row and keeps its animated parts in step. setContent passes a new row to the
 * level roll and the glyph slot, which time themselves by the loop's clock, and paintContent
 * samples both at the current time. The symbol is placed from the left, the glyph and level from
 * the right, and the name and status share the width that remains.
 */
#include "panel/DeviceRowView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace voltaro {

using namespace panelpaint;

DeviceRowView::DeviceRowView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols,
                             const ReduceMotionSetting& reduceMotion)
    : RevealView(style, loop, symbols, reduceMotion.reducesMotion(), true), glyph_(loop, reduceMotion) {
  // The glyph's fill is animated by its own animator, so its redraw requests have to be routed
  // into this view's moved().
  glyph_.setRedraw([this] { moved(); });
}

void DeviceRowView::setContent(const DeviceRowContent& row) {
  // Read before hasContent_ is set below: the first level appears at once, and later ones roll
  // unless motion is reduced.
  const bool first = !hasContent_;
  row_ = row;
  hasContent_ = true;
  level_.set(row.levelText, loop_.now(), !first && !reduceMotion_);
  glyph_.show(BatteryIcon{row.reading, std::nullopt, true});
  glyph_.setOnPower(row.isOnPower, reduceMotion_);
  setToolTip(q(row.name + ", " + row.levelText + ", " + row.status));
  moved();
}

bool DeviceRowView::isMoving() const {
  return RevealView::isMoving() || glyph_.isMoving() || level_.isMoving(loop_.now());
}

QSize DeviceRowView::sizeHint() const {
  const double text = QFontMetricsF(style_.font(TextStyle::headline)).height() + style_.pt(1) +
                      QFontMetricsF(style_.font(TextStyle::caption)).height();
  const double symbol = QFontMetricsF(style_.font(TextStyle::title2)).height();
  // The row is as tall as the larger of the two text lines and the symbol. Rounding up keeps
  // fractional font heights from being cut off.
  return {0, static_cast<int>(std::ceil(std::max(text, symbol) + bleedHeight()))};
}

void DeviceRowView::paintContent(QPainter& painter) {
  const QRectF r = inner();
  const bool stale = row_.isStale;
  // Multiplies the painter's current opacity instead of replacing it, so a fade already in effect
  // still applies.
  if (stale) painter.setOpacity(painter.opacity() * kStaleOpacity);
  const QColor primary = stale ? style_.secondary : style_.primary;
  const QColor secondary = style_.secondary;

  const QRectF symbolFrame(r.left(), r.top(), style_.pt(30), r.height());
  paintSymbol(painter, row_.symbol, symbolFrame, style_.font(TextStyle::title2).pixelSize() * 1.15, secondary);

  const QFont title3 = style_.font(TextStyle::title3, QFont::Bold, true);
  const QSizeF glyphSize = BatteryIcon::layoutSize(title3.pixelSize());
  const QRectF glyphFrame(r.right() - glyphSize.width(), r.center().y() - glyphSize.height() / 2, glyphSize.width(),
                          glyphSize.height());
  const double levelRight = glyphFrame.left() - style_.pt(6);
  level_.paint(painter, title3, primary, levelRight, r.center().y(), loop_.now());
  glyph_.paint(painter, glyphFrame, style_.glyphLook(), fillReveal(),
               stale ? std::optional(secondary) : std::nullopt);

  const double textLeft = symbolFrame.right() + style_.pt(12);
  // The level's width is that of the new text even while the old one rolls out, so the room for
  // the name changes once, not on every frame.
  const double textRight = levelRight - level_.width(title3) - style_.pt(8);
  const QFont headline = style_.font(TextStyle::headline);
  const QFont caption = style_.font(TextStyle::caption);
  const QFontMetricsF hm(headline), cm(caption);
  // Centres both lines as one block: with line heights 20 and 16 and a gap of 1, the block is 37
  // tall and starts 18.5 above the centre.
  const double top = r.center().y() - (hm.height() + style_.pt(1) + cm.height()) / 2;
  painter.setFont(headline);
  painter.setPen(primary);
  painter.drawText(QPointF(textLeft, top + hm.ascent()), hm.elidedText(q(row_.name), Qt::ElideRight, textRight - textLeft));
  painter.setFont(caption);
  painter.setPen(secondary);
  painter.drawText(QPointF(textLeft, top + hm.height() + style_.pt(1) + cm.ascent()),
                   cm.elidedText(q(row_.status), Qt::ElideRight, textRight - textLeft));
}

}  // namespace voltaro
