/*
 * Lays out and paints one accessory row, from content that setContent() spreads over the row data,
 * the rolling level and the glyph. Painting works inwards from both edges: the symbol at the left,
 * the glyph and level at the right, then the name and detail in the width that remains. Changes in
 * the content or the glyph go through moved(), and isMoving() combines the motion of the reveal,
 * the glyph and the level.
 */
#include "panel/AccessoryRowView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace voltaro {

using namespace panelpaint;

AccessoryRowView::AccessoryRowView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols,
                                   const ReduceMotionSetting& reduceMotion)
    : RevealView(style, loop, symbols, reduceMotion.reducesMotion(), true), glyph_(loop, reduceMotion) {
  glyph_.setRedraw([this] { moved(); });
}

void AccessoryRowView::setContent(const AccessoryRowContent& row) {
  const bool first = !hasContent_;
  row_ = row;
  hasContent_ = true;
  // The first level is set without a roll, as there is no earlier value to roll from.
  level_.set(row.levelText, loop_.now(), !first && !reduceMotion_);
  // Without a level the glyph keeps its previous icon, which does no harm because paintContent()
  // then skips it.
  if (row.level) glyph_.show(BatteryIcon{BatteryReading{*row.level, ChargeState::unknown, row.updatedAt}, std::nullopt, true});
  glyph_.setOnPower(false, reduceMotion_);
  setToolTip(q(row.name + ", " + row.levelText));
  moved();
}

bool AccessoryRowView::isMoving() const {
  return RevealView::isMoving() || glyph_.isMoving() || level_.isMoving(loop_.now());
}

QSize AccessoryRowView::sizeHint() const {
  double text = QFontMetricsF(style_.font(TextStyle::body)).height();
  if (row_.detail) text += style_.pt(1) + QFontMetricsF(style_.font(TextStyle::caption)).height();
  const double symbol = QFontMetricsF(style_.font(TextStyle::title3)).height();
  // The height is rounded up so that fractional font heights are not clipped. The width of 0
  // leaves the width to the layout.
  return {0, static_cast<int>(std::ceil(std::max(text, symbol) + bleedHeight()))};
}

void AccessoryRowView::paintContent(QPainter& painter) {
  const QRectF r = inner();
  const bool stale = row_.isStale;
  // Multiplied into the painter's current opacity, so an opacity set before this call still
  // counts.
  if (stale) painter.setOpacity(painter.opacity() * kStaleOpacity);
  const QColor primary = stale ? style_.secondary : style_.primary;
  const QColor secondary = style_.secondary;

  const QRectF symbolFrame(r.left(), r.top(), style_.pt(30), r.height());
  paintSymbol(painter, row_.symbol, symbolFrame, style_.font(TextStyle::title3).pixelSize() * 1.2, secondary);

  const QFont body = style_.font(TextStyle::body, QFont::Normal, true);
  double levelLeft = r.right();
  if (row_.level) {
    const QSizeF glyphSize = BatteryIcon::layoutSize(body.pixelSize());
    const QRectF glyphFrame(r.right() - glyphSize.width(), r.center().y() - glyphSize.height() / 2,
                            glyphSize.width(), glyphSize.height());
    glyph_.paint(painter, glyphFrame, style_.glyphLook(), fillReveal(),
                 stale ? std::optional(secondary) : std::nullopt);
    const double right = glyphFrame.left() - style_.pt(6);
    level_.paint(painter, body, primary, right, r.center().y(), loop_.now());
    levelLeft = right - level_.width(body);
  } else {
    level_.paint(painter, body, secondary, r.right(), r.center().y(), loop_.now());
    // Without a glyph the level text moves out to the right edge.
    levelLeft = r.right() - level_.width(body);
  }

  const double textLeft = symbolFrame.right() + style_.pt(12);
  // What the fixed parts leave for the text. At one pixel per point, a 300 wide row from 0 with a
  // 24 wide glyph and a 32 wide level puts levelLeft at 300 - 24 - 6 - 32 = 238 and textLeft at 30
  // + 12 = 42, so the name gets 238 - 8 - 42 = 188 before it is elided.
  const double width = levelLeft - style_.pt(8) - textLeft;
  const QFont caption = style_.font(TextStyle::caption);
  const QFontMetricsF bm(body), cm(caption);
  const double height = bm.height() + (row_.detail ? style_.pt(1) + cm.height() : 0);
  // Name and detail are centred as one block; drawText() takes baselines, hence the ascents added
  // below.
  const double top = r.center().y() - height / 2;
  painter.setFont(style_.font(TextStyle::body));
  painter.setPen(primary);
  painter.drawText(QPointF(textLeft, top + bm.ascent()), bm.elidedText(q(row_.name), Qt::ElideRight, width));
  if (row_.detail) {
    painter.setFont(caption);
    painter.setPen(secondary);
    painter.drawText(QPointF(textLeft, top + bm.height() + style_.pt(1) + cm.ascent()),
                     cm.elidedText(q(*row_.detail), Qt::ElideRight, width));
  }
}

}  // namespace voltaro
