/*
 * Lays out, paints and handles the mouse for the panel's footer as a single widget. setContent and
 * a resize both run layoutParts, which stores the rectangles that painting and hit testing then
 * share, so what is drawn and what can be clicked stay the same areas. Mouse events turn a
 * position into an index, drive the hover and press animations of the three buttons, and on
 * release call the content model. The two links have indices of their own but no animation.
 */
#include "panel/FooterView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "glyphs/ContinuousCorners.h"

namespace voltaro {

using namespace panelpaint;

FooterView::FooterView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion,
                       PanelContentModel& model)
    : RevealView(style, loop, symbols, reduceMotion, false), model_(model) {
  // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
  // go unnoticed.
  setMouseTracking(true);
}

void FooterView::setContent(const FooterContent& footer) {
  footer_ = footer;
  // The slots are kept across updates, so a hover or press in progress carries on when the content
  // changes.
  buttons_.resize(3);
  const AbsoluteTime now = loop_.now();
  if (footer.lowPowerButton) {
    Button& b = buttons_[0];
    const double lit = footer.lowPowerButton->isLit ? 1 : 0;
    // The first content, or any content under reduced motion, takes its lit state at once.
    // Otherwise the ease starts only when the target differs, so an update that leaves the state
    // alone does not restart it.
    if (!hasContent_ || reduceMotion_) b.lit.jump(lit);
    else if (b.lit.target() != lit) b.lit.animate(lit, MotionCurve::eased(EaseCurve::easeOut, 0.18), now);
  }
  hasContent_ = true;
  // Must come before updateGeometry(), because sizeHint() reads the height_ that layoutParts
  // computes.
  layoutParts();
  updateGeometry();
  moved();
}

bool FooterView::isMoving() const {
  if (RevealView::isMoving()) return true;
  const AbsoluteTime now = loop_.now();
  return std::any_of(buttons_.begin(), buttons_.end(), [now](const Button& b) {
    return b.hover.isMoving(now) || b.press.isMoving(now) || b.lit.isMoving(now);
  });
}

QSize FooterView::sizeHint() const { return {0, static_cast<int>(std::ceil(height_ + bleedHeight()))}; }

void FooterView::mouseMoveEvent(QMouseEvent* event) { setHovered(hit(event->position())); }

void FooterView::mousePressEvent(QMouseEvent* event) {
  pressed_ = hit(event->position());
  // Links are remembered in pressed_ too, as 3 or 4, but they have no entry in buttons_ to
  // animate.
  if (pressed_ >= 0 && pressed_ < 3 && enabled(pressed_)) {
    buttons_[static_cast<std::size_t>(pressed_)].press.animate(1, MotionCurve::springing(0.2, 1), loop_.now());
    moved();
  }
}

void FooterView::mouseReleaseEvent(QMouseEvent* event) {
  const int was = pressed_;
  // Cleared before the model is called, so whatever that call sets off finds no press in progress.
  pressed_ = -1;
  if (was >= 0 && was < 3) {
    // The button springs back wherever the pointer was released, even when no action follows.
    buttons_[static_cast<std::size_t>(was)].press.animate(0, MotionCurve::springing(0.2, 1), loop_.now());
    moved();
  }
  // Acts only if press and release hit the same area and it is still enabled, so dragging off a
  // button before letting go cancels the click.
  if (was < 0 || hit(event->position()) != was || !enabled(was)) return;
  switch (was) {
    case 0: model_.toggleLowPower(); break;
    case 1: model_.showSettings(); break;
    case 2: model_.quit(); break;
    case 3: model_.openBluetoothSettings(); break;
    case 4: model_.openLowPowerApproval(); break;
    default: break;
  }
}

void FooterView::paintContent(QPainter& painter) {
  const QFont callout = style_.font(TextStyle::callout);
  const QFontMetricsF cm(callout);
  painter.setFont(callout);
  const auto textRow = [&](const QRectF& area, const std::string& text, const std::optional<QRectF>& linkArea,
                           const std::string& link) {
    painter.setPen(style_.secondary);
    // drawText takes the baseline: half the line height up from the centre gives the top of the
    // line, and the ascent leads down from there.
    const double baseline = area.center().y() - cm.height() / 2 + cm.ascent();
    painter.drawText(QPointF(area.left(), baseline), q(text));
    if (linkArea) {
      painter.setPen(linkColor(style_.appearance));
      painter.drawText(QPointF(linkArea->left(), baseline), q(link));
    }
  };
  // An area or link rectangle is used only together with the content it was laid out for, since
  // bluetoothArea_ and approvalArea_ keep their old values when their text goes away.
  if (footer_.bluetoothWarning) textRow(bluetoothArea_, *footer_.bluetoothWarning, links_[0], footer_.bluetoothLink.value_or(""));
  if (footer_.lowPowerButton) paintButton(painter, 0, *footer_.lowPowerButton);
  if (footer_.approvalText) textRow(approvalArea_, *footer_.approvalText, links_[1], footer_.approvalLink);
  paintButton(painter, 1, footer_.settings);
  paintButton(painter, 2, footer_.quit);
}

QColor FooterView::hoverColor(PanelButtonContent::Hover hover) const {
  switch (hover) {
    case PanelButtonContent::Hover::yellow: return systemYellow(style_.appearance);
    case PanelButtonContent::Hover::red: return systemRed(style_.appearance);
    case PanelButtonContent::Hover::primary: break;
  }
  // This is also the base colour in paintButton, so a button with this hover changes its fill
  // strength but not its hue.
  return style_.primary;
}

// Also returns true for -1, so callers must first check that something was hit. Settings and Quit
// are enabled whatever their content says.
bool FooterView::enabled(int index) const {
  if (index == 0) return footer_.lowPowerButton && footer_.lowPowerButton->isEnabled;
  if (index == 3) return footer_.bluetoothLink.has_value();
  if (index == 4) return footer_.approvalText.has_value();
  return true;
}

void FooterView::paintButton(QPainter& painter, std::size_t index, const PanelButtonContent& content) {
  const Button& b = buttons_[index];
  const AbsoluteTime now = loop_.now();
  const double hover = clamp01(b.hover.value(now));
  const double press = clamp01(b.press.value(now));
  const double lit = clamp01(b.lit.value(now));
  // Taking the larger of the two means that a lit button does not change further when it is
  // hovered.
  const double accent = std::max(hover, lit);  // how far toward the hover colour
  const QColor base = style_.primary;
  const QColor tint = hoverColor(content.hover);
  const auto mix = [&](const QColor& a, const QColor& c, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (c.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (c.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (c.blueF() - a.blueF()) * t));
  };
  const QColor colour = mix(base, tint, accent);
  // A press moves the fill from wherever hover and light left it to 0.22.
  const double resting = 0.08 + (0.15 - 0.08) * accent;
  // Hovered and half pressed, the fill is 0.15 + 0.07 * 0.5 = 0.185. A full press gives 0.22
  // whatever the accent was.
  const double alpha = resting + (0.22 - resting) * press;
  painter.save();
  if (!content.isEnabled) painter.setOpacity(painter.opacity() * 0.5);
  const QPointF c = b.rect.center();
  const double scale = reduceMotion_ ? 1 : 1 - 0.03 * press;
  // Moving the origin to the centre and back makes the button shrink around its middle, down to 97
  // percent at a full press.
  painter.translate(c);
  painter.scale(scale, scale);
  painter.translate(-c);
  painter.fillPath(continuousRoundedRect(b.rect, style_.pt(12)), withAlpha(colour, alpha));
  const QFont font = style_.font(TextStyle::callout, QFont::Medium);
  const QFontMetricsF fm(font);
  const QString label = q(content.label);
  const double symbolSize = fm.height();
  // Symbol, gap and label are measured together so that they can be centred as one group.
  const double width = symbolSize + style_.pt(6) + fm.horizontalAdvance(label);
  const double left = c.x() - width / 2;
  symbols_.paint(painter, content.symbol, QRectF(left, c.y() - symbolSize / 2, symbolSize, symbolSize), colour);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QPointF(left + symbolSize + style_.pt(6), c.y() - fm.height() / 2 + fm.ascent()), label);
  painter.restore();
}

// Walks down from the top with y, skipping the rows that have no content. The text is measured in
// the font paintContent uses, so a link's clickable area matches its drawn text.
void FooterView::layoutParts() {
  const QRectF r = inner();
  const QFontMetricsF cm(style_.font(TextStyle::callout));
  const double lineHeight = cm.height();
  const double buttonHeight = std::max(style_.pt(30), QFontMetricsF(style_.font(TextStyle::callout, QFont::Medium)).height() + style_.pt(12));
  const double spacing = style_.pt(10);
  double y = r.top();
  // Old link rectangles have to go first, or hit() would still find a link that is no longer
  // shown.
  links_ = {std::nullopt, std::nullopt};
  const auto textRowArea = [&](const std::string& text, const std::optional<std::string>& link, std::size_t linkIndex) {
    const QRectF area(r.left(), y, r.width(), lineHeight);
    if (link) {
      const double x = r.left() + cm.horizontalAdvance(q(text)) + style_.pt(6);
      links_[linkIndex] = QRectF(x, y, cm.horizontalAdvance(q(*link)), lineHeight);
    }
    y += lineHeight + spacing;
    return area;
  };
  if (footer_.bluetoothWarning) bluetoothArea_ = textRowArea(*footer_.bluetoothWarning, footer_.bluetoothLink, 0);
  if (footer_.lowPowerButton) {
    buttons_[0].rect = QRectF(r.left(), y, r.width(), buttonHeight);
    y += buttonHeight + spacing;
  } else {
    // An empty rectangle contains no point, so hit() cannot return the missing button.
    buttons_[0].rect = QRectF();
  }
  if (footer_.approvalText) {
    approvalArea_ = textRowArea(*footer_.approvalText, footer_.approvalLink, 1);
  }
  // With a width of 208 and a gap of 8 pixels, each button gets 100.
  const double half = (r.width() - style_.pt(8)) / 2;
  buttons_[1].rect = QRectF(r.left(), y, half, buttonHeight);
  buttons_[2].rect = QRectF(r.left() + half + style_.pt(8), y, half, buttonHeight);
  y += buttonHeight;
  // No spacing is added after the last row, so the height ends at the bottom of the buttons.
  height_ = y - r.top();
}

int FooterView::hit(QPointF p) const {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].rect.contains(p)) return static_cast<int>(i);
  }
  if (links_[0] && links_[0]->contains(p)) return 3;
  if (links_[1] && links_[1]->contains(p)) return 4;
  return -1;
}

void FooterView::setHovered(int index) {
  // Every mouse move arrives here; returning early keeps the ease from restarting while the
  // pointer stays within one area.
  if (index == hovered_) return;
  const AbsoluteTime now = loop_.now();
  const MotionCurve ease = MotionCurve::eased(EaseCurve::easeOut, 0.12);
  if (hovered_ >= 0 && hovered_ < 3) buttons_[static_cast<std::size_t>(hovered_)].hover.animate(0, ease, now);
  hovered_ = index;
  // A disabled button is still recorded as hovered but does not light up.
  if (index >= 0 && index < 3 && enabled(index)) buttons_[static_cast<std::size_t>(index)].hover.animate(1, ease, now);
  setCursor(index >= 0 && enabled(index) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  moved();
}

}  // namespace voltaro
