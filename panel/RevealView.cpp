/*
 * Draws one row of the panel with its entrance and hover fades, handles its clicks and keys, and
 * draws a dividing line as a special case. Both animations are functions of the loop's clock,
 * sampled afresh at each paint; no timer runs here, so someone must keep requesting repaints while
 * isMoving() holds. Hover changes announce themselves through onMotion, whereas reveal() only
 * requests one repaint and leaves the rest to its caller.
 */
#include "panel/RevealView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "glyphs/ContinuousCorners.h"
#include "panel/PanelContentModel.h"

namespace voltaro {

using namespace panelpaint;

namespace {

// Hiding ignores both the order and reduced motion, so all rows leave together; only the spring is
// staggered by order.
MotionCurve revealCurve(bool shown, bool reduceMotion, int order) {
  if (!shown) return MotionCurve::eased(EaseCurve::easeIn, 0.16);
  if (reduceMotion) return MotionCurve::eased(EaseCurve::easeOut, 0.15);
  MotionCurve curve = MotionCurve::springing(0.45, 0.94);
  curve.delaySeconds = revealDelaySeconds(order);
  return curve;
}

}  // namespace

RevealView::RevealView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion, bool hovers)
    : style_(style), loop_(loop), symbols_(symbols), reduceMotion_(reduceMotion), hovers_(hovers) {
  setAttribute(Qt::WA_Hover, hovers);
}

void RevealView::reveal(bool shown, bool animated) {
  if (!animated) {
    progress_.jump(shown ? 1 : 0);
  } else {
    progress_.animate(shown ? 1 : 0, revealCurve(shown, reduceMotion_, order_), loop_.now());
  }
  update();
}

// A spring may run past its target; the clamp keeps the opacity valid and stops the row sliding
// beyond its resting place.
double RevealView::revealProgress() const { return clamp01(progress_.value(loop_.now())); }

bool RevealView::isMoving() const {
  const AbsoluteTime now = loop_.now();
  return progress_.isMoving(now) || hover_.isMoving(now);
}

void RevealView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double v = revealProgress();
  painter.setOpacity(v);
  // The row starts 6 points high and settles downwards: at v = 0.25 it is still 4.5 points up.
  if (!reduceMotion_) painter.translate(0, style_.pt(-6) * (1 - v));
  double hover = clamp01(hover_.value(loop_.now()));
  // Selection and keyboard focus show at full strength without a fade, but still only on a view
  // that hovers.
  if (isSelected_ || (activate_ && showsFocus_)) hover = 1;
  if (hovers_ && hover > 0) {
    painter.fillPath(continuousRoundedRect(QRectF(rect()), style_.pt(8)), withAlpha(style_.primary, 0.06 * hover));
  }
  paintContent(painter);
}

bool RevealView::event(QEvent* e) {
  if (hovers_ && (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)) {
    hover_.animate(e->type() == QEvent::HoverEnter ? 1 : 0, MotionCurve::eased(EaseCurve::easeOut, 0.12),
                   loop_.now());
    moved();
  }
  return QWidget::event(e);
}

void RevealView::setActivation(std::function<void()> activate) {
  activate_ = std::move(activate);
  setFocusPolicy(activate_ ? Qt::StrongFocus : Qt::NoFocus);
  if (activate_) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

void RevealView::setSelected(bool selected) {
  if (isSelected_ == selected) return;
  isSelected_ = selected;
  update();
}

void RevealView::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the row abandons the click.
  if (activate_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    activate_();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void RevealView::focusInEvent(QFocusEvent* event) {
  // Focus gained by a click shows no highlight; only Tab and Shift+Tab do.
  showsFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(event);
}

void RevealView::focusOutEvent(QFocusEvent* event) {
  showsFocus_ = false;
  update();
  QWidget::focusOutEvent(event);
}

void RevealView::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter arrives with KeypadModifier set, so that one counts as plain too.
  const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (activate_ && plain &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    activate_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void RevealView::moved() {
  update();
  if (onMotion) onMotion();
}

QRectF RevealView::inner() const {
  return QRectF(rect()).adjusted(style_.pt(kBleedX), style_.pt(kBleedY), -style_.pt(kBleedX), -style_.pt(kBleedY));
}

void RevealView::paintSymbol(QPainter& painter, const std::string& name, const QRectF& frame, double size,
                             const QColor& color) {
  const QRectF box(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
  symbols_.paint(painter, name, box, color);
}

// Rounded up so that a fractional bleed leaves the line its full pixel: 8.4 + 1 gives 10.
QSize DividerView::sizeHint() const { return {0, static_cast<int>(std::ceil(bleedHeight() + 1))}; }

void DividerView::paintContent(QPainter& painter) {
  const QRectF r = inner();
  painter.fillRect(QRectF(r.left(), r.center().y() - 0.5, r.width(), 1), withAlpha(style_.primary, 0.12));
}

}  // namespace voltaro
