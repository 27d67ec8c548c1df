/*
 * Draws the time-left section: a header with the estimate and, below it, a row for each other
 * device. setContent() stores the new content and starts the fold or unfold motion, and painting
 * then reads the chevron and fade values at the loop's current time. A click only tells the model
 * to toggle; the fold state changes here when setContent() brings it. While rows fade out they
 * stay in leaving_ and still count in sizeHint(), until settle() drops them and gives the height
 * back.
 */
#include "panel/TimeLeftView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "glyphs/BatteryIcon.h"

namespace voltaro {

using namespace panelpaint;

// Passes false for the base's hovers, so this item asks for no row hover background.
TimeLeftView::TimeLeftView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion,
                           PanelContentModel& model)
    : RevealView(style, loop, symbols, reduceMotion, false), model_(model) {
  setCursor(Qt::PointingHandCursor);
}

// Compares the new fold state with the stored one, so this must run before section_ is
// overwritten. Content that arrives without a change of fold state leaves a running motion alone.
void TimeLeftView::setContent(const TimeLeftContent& section) {
  const bool first = !hasContent_;
  if (first || section.isExpanded != section_.isExpanded) {
    const MotionCurve toggle = MotionCurve::springing(0.3, 1);
    // Rows kept from an earlier fold are dropped first, so a quick unfold can't mix them with the
    // new ones.
    leaving_.clear();
    // The first content has no earlier state to move from, and reduced motion wants none, so both
    // values go straight to their end.
    if (first || reduceMotion_) {
      chevron_.jump(section.isExpanded ? 1 : 0);
      fade_.jump(section.isExpanded ? 1 : 0);
    } else if (section.isExpanded) {
      chevron_.animate(1, toggle, loop_.now());
      // Starts from clear even when an earlier fade-out was only partly done.
      fade_.jump(0);
      fade_.animate(1, toggle, loop_.now());
    } else {
      // Folding: the rows stay in their place while they fade out.
      chevron_.animate(0, toggle, loop_.now());
      // Copies the old rows before section_ is replaced below; the folded content may have none,
      // and then nothing would be left to fade.
      leaving_ = section_.others;
      fade_.animate(0, toggle, loop_.now());
    }
  }
  section_ = section;
  hasContent_ = true;
  setToolTip(q(section.helpText));
  updateGeometry();
  moved();
}

// The spinner has no end of its own, so the section counts as moving for as long as the estimate
// is being calculated.
bool TimeLeftView::isMoving() const {
  const AbsoluteTime now = loop_.now();
  return RevealView::isMoving() || chevron_.isMoving(now) || fade_.isMoving(now) || section_.isCalculating;
}

// Waits for the fade to end, because dropping the rows earlier would make them vanish and shrink
// the list in mid-motion. A second call finds leaving_ empty and returns false.
bool TimeLeftView::settle() {
  if (leaving_.empty() || fade_.isMoving(loop_.now())) return false;
  leaving_.clear();
  updateGeometry();
  return true;
}

// Rows in the current content win over those fading out, so the two lists are never drawn
// together. The returned reference is to a member that setContent() and settle() change.
const std::vector<OtherDeviceTimeContent>& TimeLeftView::drawnOthers() const {
  return section_.others.empty() ? leaving_ : section_.others;
}

// Must add up the same gaps and row heights that paintContent() steps through, or rows would be
// cut off or leave a gap. Rounding up keeps a fractional last pixel inside the widget.
QSize TimeLeftView::sizeHint() const {
  double h = headerHeight();
  for (std::size_t i = 0; i < drawnOthers().size(); ++i) h += style_.pt(8) + otherHeight();
  return {0, static_cast<int>(std::ceil(h + bleedHeight()))};
}

void TimeLeftView::mouseReleaseEvent(QMouseEvent* event) {
  // The header's click area includes the bleed above and below it; clicks further down, on the
  // other devices' rows, do nothing.
  if (event->button() == Qt::LeftButton && event->position().y() <= style_.pt(kBleedY) + headerHeight() + style_.pt(kBleedY)) {
    model_.toggleOtherTimesLeft();
  }
}

void TimeLeftView::paintContent(QPainter& painter) {
  const QRectF r = inner();
  const QRectF header(r.left(), r.top(), r.width(), headerHeight());
  const QRectF icon(header.left(), header.top(), style_.pt(30), header.height());
  if (section_.isCalculating) {
    paintSpinner(painter, icon.center(), style_.pt(7));
  } else {
    paintSymbol(painter, "hourglass", icon, style_.font(TextStyle::title3).pixelSize() * 1.1, style_.secondary);
  }
  // The right edge of the header text, moved left when the chevron's circle takes up room.
  double textRight = header.right();
  if (section_.hasOthers) {
    const double d = style_.pt(22);
    const QRectF circle(header.right() - d, header.center().y() - d / 2, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(style_.primary, 0.07));
    painter.drawEllipse(circle);
    painter.save();
    // Turns about the circle's centre: without the two shifts the chevron would swing around the
    // painter's origin. Value 0 points down, 0.5 is a quarter turn and 1 points up.
    painter.translate(circle.center());
    painter.rotate(180 * chevron_.value(loop_.now()));
    painter.translate(-circle.center());
    paintSymbol(painter, "chevron.down", circle, style_.font(TextStyle::caption).pixelSize() * 1.1, style_.secondary);
    painter.restore();
    textRight = circle.left() - style_.pt(4);
  }
  const QFont callout = style_.font(TextStyle::callout, QFont::DemiBold, true);
  const QFontMetricsF cm(callout);
  painter.setFont(callout);
  painter.setPen(style_.primary);
  const double textLeft = icon.right() + style_.pt(12);
  // drawText() takes the baseline, so the line is centred by going up half its height and down its
  // ascent: centre 15, height 20 and ascent 16 give a baseline at 21.
  painter.drawText(QPointF(textLeft, header.center().y() - cm.height() / 2 + cm.ascent()),
                   cm.elidedText(q(section_.headerText), Qt::ElideRight, textRight - textLeft));

  painter.save();
  // setOpacity() replaces the current opacity, so the fade is multiplied into it to keep any fade
  // already set on the painter. The clamp holds the factor between 0 and 1.
  painter.setOpacity(painter.opacity() * clamp01(fade_.value(loop_.now())));
  double y = header.bottom();
  for (const auto& other : drawnOthers()) {
    y += style_.pt(8);
    paintOther(painter, other, QRectF(r.left(), y, r.width(), otherHeight()));
    y += otherHeight();
  }
  painter.restore();
}

// The tallest of the chevron's circle and the two text lines. The circle counts even when it isn't
// drawn, so the header keeps its height when other devices come or go.
double TimeLeftView::headerHeight() const {
  return std::max({style_.pt(22), QFontMetricsF(style_.font(TextStyle::title3)).height(),
                   QFontMetricsF(style_.font(TextStyle::callout)).height()});
}

double TimeLeftView::otherHeight() const { return QFontMetricsF(style_.font(TextStyle::title3)).height(); }

// Draws eight spokes, turned by the fractional part of the loop's time: at 12.25 the turn is 0.25,
// which puts spoke 0 at 90 degrees, pointing down. Nothing is stored between frames.
void TimeLeftView::paintSpinner(QPainter& painter, QPointF center, double radius) const {
  const double turn = std::fmod(loop_.now(), 1.0);
  painter.save();
  for (int i = 0; i < 8; ++i) {
    const double angle = (i / 8.0 + turn) * 2 * M_PI;
    // Opacity climbs from 0.25 at spoke 0 to 1 at spoke 7, so the brightest spoke leads the
    // clockwise turn and the others trail behind it.
    const double alpha = 0.25 + 0.75 * i / 7.0;
    QPen pen(withAlpha(style_.secondary, alpha), style_.pt(1.6), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QPointF dir(std::cos(angle), std::sin(angle));
    painter.drawLine(center + dir * radius * 0.5, center + dir * radius);
  }
  painter.restore();
}

// Lays the row out from the right: battery glyph, level, then time, each moving `right` further
// left. The name gets what remains after the icon and is shortened to fit, so the figures stay
// whole. Stale rows are dimmed and also lose the primary colour.
void TimeLeftView::paintOther(QPainter& painter, const OtherDeviceTimeContent& other, const QRectF& r) {
  painter.save();
  if (other.isStale) painter.setOpacity(painter.opacity() * kStaleOpacity);
  const QColor primary = other.isStale ? style_.secondary : style_.primary;
  const QRectF icon(r.left(), r.top(), style_.pt(30), r.height());
  paintSymbol(painter, other.symbol, icon, style_.font(TextStyle::callout).pixelSize() * 1.3, style_.secondary);
  const QFont levelFont = style_.font(TextStyle::callout, QFont::DemiBold, true);
  const QSizeF glyphSize = BatteryIcon::layoutSize(style_.font(TextStyle::callout).pixelSize());
  const QRectF glyphFrame(r.right() - glyphSize.width(), r.center().y() - glyphSize.height() / 2,
                          glyphSize.width(), glyphSize.height());
  BatteryIcon{other.reading, other.isStale ? std::optional(style_.secondary) : std::nullopt, true}
      .paint(painter, glyphFrame, style_.glyphLook());
  const QFontMetricsF lm(levelFont);
  const QString level = q(other.levelText);
  double right = glyphFrame.left() - style_.pt(12);
  painter.setFont(levelFont);
  painter.setPen(primary);
  painter.drawText(QPointF(right - lm.horizontalAdvance(level), r.center().y() - lm.height() / 2 + lm.ascent()), level);
  right -= lm.horizontalAdvance(level) + style_.pt(12);
  const QFont caption = style_.font(TextStyle::caption, QFont::Normal, true);
  const QFontMetricsF capm(caption);
  const QString time = q(other.timeText);
  painter.setFont(caption);
  painter.setPen(style_.secondary);
  painter.drawText(QPointF(right - capm.horizontalAdvance(time), r.center().y() - capm.height() / 2 + capm.ascent()),
                   time);
  right -= capm.horizontalAdvance(time) + style_.pt(12);
  const QFont callout = style_.font(TextStyle::callout);
  const QFontMetricsF com(callout);
  painter.setFont(callout);
  painter.setPen(primary);
  const double left = icon.right() + style_.pt(12);
  painter.drawText(QPointF(left, r.center().y() - com.height() / 2 + com.ascent()),
                   com.elidedText(q(other.name), Qt::ElideRight, right - left));
  painter.restore();
}

}  // namespace voltaro
