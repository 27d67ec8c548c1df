/*
 * Draws the battery panel as a column of self-painted views and keeps it in step with its content
 * model. A model change reaches BatteryPanel::refresh, which hands new content to the existing
 * views or rebuilds the list when its shape differs. The views sample animated values from the
 * loop's clock while painting; one that starts to move calls onMotion, which starts a single
 * shared ticker that repaints moving views and stops when all are at rest. refresh finds views by
 * position, so it must walk views_ in the order in which rebuild adds them.
 */
#include "panel/PanelViews.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "glyphs/BatteryIcon.h"
#include "glyphs/BatteryIconAnimator.h"
#include "glyphs/ContinuousCorners.h"
#include "panel/PanelMotion.h"

namespace voltaro {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;
// The hover background reaches this far beyond a row; every item keeps this
// inset so the list's margins and spacing come out as drawn.
constexpr double kBleedX = 6;
constexpr double kBleedY = 3;
constexpr double kStaleOpacity = 0.4;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

QString q(const std::string& text) { return QString::fromStdString(text); }

QColor withAlpha(QColor color, double alpha) {
  // Multiplies the colour's own alpha instead of replacing it: 0.5 with 0.4 gives 0.2. The clamp
  // keeps the result in the range that setAlphaF accepts.
  color.setAlphaF(static_cast<float>(clamp01(color.alphaF() * alpha)));
  return color;
}

QColor linkColor(Appearance appearance) {
  return appearance == Appearance::dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

// Chooses how a view enters or leaves. Leaving ignores the order and has no delay, so the whole
// list goes at once. Entering is staggered by the order, except under reduced motion, where the
// views share one short fade.
MotionCurve revealCurve(bool shown, bool reduceMotion, int order) {
  if (!shown) return MotionCurve::eased(EaseCurve::easeIn, 0.16);
  if (reduceMotion) return MotionCurve::eased(EaseCurve::easeOut, 0.15);
  MotionCurve curve = MotionCurve::springing(0.45, 0.94);
  curve.delaySeconds = revealDelaySeconds(order);
  return curve;
}

// The charge pulse's value v at `t` seconds in: up over 0.18 s, down over 0.42 s.
double pulseValue(double t) {
  // Ease in and out, with both halves meeting at 0.5. So t = 0.09 is halfway up and gives 0.5, t =
  // 0.18 gives the peak of 1, and t = 0.39 is halfway down and gives 0.5 again.
  const auto cubic = [](double f) { return f < 0.5 ? 4 * f * f * f : 1 - std::pow(-2 * f + 2, 3) / 2; };
  if (t < 0) return 0;
  if (t < 0.18) return cubic(t / 0.18);
  if (t < 0.6) return 1 - cubic((t - 0.18) / 0.42);
  return 0;
}

}  // namespace

PanelStyle PanelStyle::fromPalette(const QPalette& palette, const QFont& applicationFont) {
  PanelStyle style;
  const GlyphAppearance look = GlyphAppearance::fromPalette(palette);
  style.appearance = look.appearance;
  style.secondary = look.secondaryLabel;
  style.primary = primaryLabelColor(look.appearance);
  double pixelSize = applicationFont.pixelSize();
  if (pixelSize <= 0) pixelSize = applicationFont.pointSizeF() * 96.0 / 72.0;
  // The floor of 1 means that a small font does not shrink the panel: 9 pt is 12 px, and 12 / 13
  // is raised to 1.
  style.scale = std::max(1.0, pixelSize / 13.0);
  return style;
}

QFont PanelStyle::font(TextStyle textStyle, QFont::Weight weight, bool tabularDigits) const {
  struct Metrics {
    double size;
    QFont::Weight weight;
  };
  Metrics metrics{13, QFont::Normal};
  switch (textStyle) {
    case TextStyle::body: metrics = {13, QFont::Normal}; break;
    case TextStyle::headline: metrics = {13, QFont::DemiBold}; break;
    case TextStyle::callout: metrics = {12, QFont::Normal}; break;
    case TextStyle::subheadline: metrics = {11, QFont::Normal}; break;
    case TextStyle::footnote: metrics = {10, QFont::Normal}; break;
    case TextStyle::caption: metrics = {10, QFont::Normal}; break;
    case TextStyle::caption2: metrics = {9, QFont::Normal}; break;
    case TextStyle::title3: metrics = {15, QFont::Normal}; break;
    case TextStyle::title2: metrics = {17, QFont::Normal}; break;
  }
  QFont f;
  // Pixel sizes are whole numbers, so the scaled size is rounded: at scale 1.25 a caption's 10
  // becomes 12.5 and then 13, while body's 13 becomes 16.25 and then 16. The floor of 1 avoids a
  // size that setPixelSize rejects.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(metrics.size * scale))));
  // Since Normal is read as no request, a caller cannot force a headline down to Normal. Other
  // weights replace the style's own, as Bold does for the level in a device row.
  f.setWeight(weight == QFont::Normal ? metrics.weight : weight);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  if (tabularDigits) f.setFeature(QFont::Tag("tnum"), 1);
#else
  (void)tabularDigits;  // older Qt cannot choose the digits
#endif
  return f;
}

// An item of the list: fades and drops in by its reveal order, and may show
// the hover background of a row.
class RevealView : public QWidget {
 public:
  // The style, loop and symbols are held by reference and must outlive the view. The hovers flag
  // is fixed here and turns on the hover events that event() waits for.
  RevealView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion, bool hovers)
      : style_(style), loop_(loop), symbols_(symbols), reduceMotion_(reduceMotion), hovers_(hovers) {
    setAttribute(Qt::WA_Hover, hovers);
  }

  void setOrder(int order) { order_ = order; }
  // Without animation the view goes straight to its end state, which rebuild uses for a list that
  // may already be on screen. With it, the curve's delay depends on order_, so setOrder must come
  // first. This asks for one repaint but not for frames; the caller has to start the ticker.
  void reveal(bool shown, bool animated) {
    if (!animated) {
      progress_.jump(shown ? 1 : 0);
    } else {
      progress_.animate(shown ? 1 : 0, revealCurve(shown, reduceMotion_, order_), loop_.now());
    }
    update();
  }
  // Clamped because a spring can pass its target, and a value above 1 would give an opacity out of
  // range and push the row below its place.
  double revealProgress() const { return clamp01(progress_.value(loop_.now())); }
  // The glyphs' fill grows from empty with the row's own entrance.
  double fillReveal() const { return reduceMotion_ ? 1 : revealProgress(); }
  // The ticker repaints a view while this is true. An override has to include this base result, or
  // the entrance and hover would stop part of the way once the subclass's own motion ended.
  virtual bool isMoving() const {
    const AbsoluteTime now = loop_.now();
    return progress_.isMoving(now) || hover_.isMoving(now);
  }
  std::function<void()> onMotion;  // asks the panel for frames

 protected:
  virtual void paintContent(QPainter& painter) = 0;

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double v = revealProgress();
    // This is the base opacity for everything the view draws. Subclasses that dim a part multiply
    // painter.opacity() by their own factor, as setting it outright would cancel the fade.
    painter.setOpacity(v);
    // The view starts 6 points above its place and drops into it: at v = 0.5 it is still 3 points
    // high. Reduced motion keeps the fade and leaves out the drop.
    if (!reduceMotion_) painter.translate(0, style_.pt(-6) * (1 - v));
    const double hover = clamp01(hover_.value(loop_.now()));
    // Fills the whole widget, including the bleed around the content, at up to 6 % of the primary
    // colour. It is drawn before the content so that it lies behind it.
    if (hovers_ && hover > 0) {
      painter.fillPath(continuousRoundedRect(QRectF(rect()), style_.pt(8)), withAlpha(style_.primary, 0.06 * hover));
    }
    paintContent(painter);
  }

  bool event(QEvent* e) override {
    // Hover events arrive because the constructor set WA_Hover. They are still passed on to
    // QWidget afterwards, so its own handling is kept.
    if (hovers_ && (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)) {
      hover_.animate(e->type() == QEvent::HoverEnter ? 1 : 0, MotionCurve::eased(EaseCurve::easeOut, 0.12),
                     loop_.now());
      moved();
    }
    return QWidget::event(e);
  }

  // For changes that may need more than one frame: update paints the first and onMotion keeps the
  // ticker running. onMotion is empty until rebuild adds the view, hence the test.
  void moved() {
    update();
    if (onMotion) onMotion();
  }

  // The area for content, which is the widget less the hover bleed. Height hints must add
  // bleedHeight() to match, or the content would lose 6 points at scale 1.
  QRectF inner() const {
    return QRectF(rect()).adjusted(style_.pt(kBleedX), style_.pt(kBleedY), -style_.pt(kBleedX), -style_.pt(kBleedY));
  }
  double bleedHeight() const { return 2 * style_.pt(kBleedY); }

  void paintSymbol(QPainter& painter, const std::string& name, const QRectF& frame, double size, const QColor& color) {
    // Uses the frame for its centre alone, so symbols of different sizes line up in the same
    // 30-point column. The square may be larger than the frame.
    const QRectF box(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size);
    symbols_.paint(painter, name, box, color);
  }

  // This is the panel's own style object, not a copy. Rows that survive a rebuild therefore see
  // the new colours and scale after a palette or font change.
  const PanelStyle& style_;
  MainLoop& loop_;
  SymbolSet& symbols_;
  bool reduceMotion_;

 private:
  bool hovers_;
  int order_ = 0;
  // A view is hidden until reveal is called on it; at 0 it paints with zero opacity but still
  // takes up its height in the layout.
  AnimatedValue progress_{0};
  AnimatedValue hover_{0};
};

namespace {

class DividerView final : public RevealView {
 public:
  using RevealView::RevealView;
  // Room for a line of one pixel, which does not grow with the scale, plus the bleed: 7 pixels at
  // scale 1. The width of 0 leaves the width to the layout.
  QSize sizeHint() const override { return {0, static_cast<int>(std::ceil(bleedHeight() + 1))}; }

 protected:
  void paintContent(QPainter& painter) override {
    const QRectF r = inner();
    painter.fillRect(QRectF(r.left(), r.center().y() - 0.5, r.width(), 1), withAlpha(style_.primary, 0.12));
  }
};

// A level that rolls to a new value: the old text moves out, the new one in.
class LevelRoll {
 public:
  // Equal text returns early, so repeated updates with the same level do not restart a roll. A new
  // text during a roll drops the older one and starts again from 0 with the latest pair.
  void set(const std::string& text, AbsoluteTime now, bool animated) {
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    if (animated) {
      roll_.jump(0);
      roll_.animate(1, MotionCurve::springing(0.3, 1), now);
    } else {
      roll_.jump(1);
    }
  }
  const std::string& text() const { return text_; }
  bool isMoving(AbsoluteTime now) const { return roll_.isMoving(now); }
  // Draws right-aligned to `right`, vertically centred on `centerY`.
  void paint(QPainter& painter, const QFont& font, const QColor& color, double right, double centerY,
             AbsoluteTime now) const {
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const double r = clamp01(roll_.value(now));
    const double h = metrics.height();
    // Each text gets its own save and restore, so the opacity set for the old one does not also
    // dim the new one. Invisible or empty text is skipped.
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
    // Both texts move up by 0.6 of the line height while they cross-fade. With a height of 15 and
    // r = 0.5, the old text is 4.5 above the line and the new one 4.5 below it, both at half
    // opacity.
    if (r < 1) draw(previous_, -h * 0.6 * r, 1 - r);
    draw(text_, h * 0.6 * (1 - r), r);
  }
  // Measures the new text even during a roll, so the space left for the name changes once instead
  // of sliding along with the animation.
  double width(const QFont& font) const { return QFontMetricsF(font).horizontalAdvance(q(text_)); }

 private:
  std::string text_;
  std::string previous_;
  AnimatedValue roll_{1};
};

// The battery glyph with its fill animator and the charge pulse.
class GlyphSlot {
 public:
  // The animator works out the fill level to draw and this class adds the pulse on top. Both count
  // as motion in isMoving, so the row is repainted until the later one ends.
  GlyphSlot(MainLoop& loop, const ReduceMotionSetting& reduceMotion) : loop_(loop), animator_(loop, reduceMotion) {}

  void show(const BatteryIcon& icon) {
    icon_ = icon;
    animator_.show(icon);
  }
  void setRedraw(std::function<void()> redraw) { animator_.onRedraw = std::move(redraw); }
  // On a change into on power after the first display, unless motion is reduced.
  void setOnPower(bool onPower, bool reduceMotion) {
    // known_ keeps a device that is already on power at first display from pulsing. After that,
    // going from off to on pulses once, and repeated updates while on power do nothing until it
    // has been off again.
    if (known_ && onPower && !onPower_ && !reduceMotion) {
      ++pulses_;
      pulseStart_ = loop_.now();
    }
    known_ = true;
    onPower_ = onPower;
  }
  int pulses() const { return pulses_; }
  bool isMoving() const {
    // The 0.6 s is the length of pulseValue. If the two differed, the ticker could stop in the
    // middle of a pulse or run on after it.
    return animator_.isAnimating() || (pulseStart_ && loop_.now() - *pulseStart_ < 0.6);
  }
  void paint(QPainter& painter, const QRectF& frame, const GlyphAppearance& look, double reveal,
             std::optional<QColor> tint) const {
    // The tint goes on a copy, so the stale look applies to this paint alone and the stored icon
    // keeps its own colours.
    BatteryIcon icon = icon_;
    if (tint) icon.tint = tint;
    const double v = pulseStart_ ? pulseValue(loop_.now() - *pulseStart_) : 0;
    painter.save();
    if (v > 0) {
      const QPointF c = frame.center();
      // Moving to the centre and back makes the glyph grow around its middle, by 8 % at the peak,
      // instead of away from the painter's origin.
      painter.translate(c);
      painter.scale(1 + 0.08 * v, 1 + 0.08 * v);
      painter.translate(-c);
      // A soft green glow around the glyph.
      const QColor green = systemGreen(look.appearance);
      // The rings are filled from the largest to the smallest, so their overlap is densest next to
      // the glyph. At the peak they reach 4, 2.7 and 1.3 pixels out with an alpha of 0.175 each,
      // which adds up to about 0.44 where all three overlap, given an opaque green.
      for (int ring = 3; ring >= 1; --ring) {
        const double grow = 4 * v * ring / 3;
        painter.fillPath(continuousRoundedRect(frame.adjusted(-grow, -grow, grow, grow), frame.height() / 3 + grow),
                         withAlpha(green, 0.7 * v / 4));
      }
    }
    // Scaling the level by the reveal makes the fill rise together with the row: at a reveal of
    // 0.5, half of the animator's level is passed on.
    icon.paint(painter, frame, look, animator_.drawnLevel() * reveal);
    painter.restore();
  }

 private:
  MainLoop& loop_;
  BatteryIconAnimator animator_;
  BatteryIcon icon_;
  bool known_ = false;
  bool onPower_ = false;
  int pulses_ = 0;
  // Not cleared when a pulse ends. Once 0.6 s have passed, pulseValue gives 0 and isMoving stops
  // counting it.
  std::optional<AbsoluteTime> pulseStart_;
};

}  // namespace

// A row for one of the user's devices. BatteryPanel keeps these by kind across rebuilds, so the
// last level, the glyph's fill and the known power state live on, and a change is still animated
// when it arrives along with a new list shape.
class DeviceRowView final : public RevealView {
 public:
  DeviceRowView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, const ReduceMotionSetting& reduceMotion)
      : RevealView(style, loop, symbols, reduceMotion.reducesMotion(), true), glyph_(loop, reduceMotion) {
    // The glyph's animator reports its steps through this callback. It goes through moved() so
    // that the shared ticker runs as well.
    glyph_.setRedraw([this] { moved(); });
  }

  void setContent(const DeviceRowContent& row) {
    // Read before hasContent_ is set. The first level appears in place, and later ones roll unless
    // motion is reduced.
    const bool first = !hasContent_;
    row_ = row;
    hasContent_ = true;
    level_.set(row.levelText, loop_.now(), !first && !reduceMotion_);
    glyph_.show(BatteryIcon{row.reading, std::nullopt, true});
    glyph_.setOnPower(row.isOnPower, reduceMotion_);
    setToolTip(q(row.name + ", " + row.levelText + ", " + row.status));
    moved();
  }
  int pulses() const { return glyph_.pulses(); }
  // Joins the row's three sources of motion: entrance and hover, glyph, and level. Leaving one out
  // would let the ticker stop while that part is still moving.
  bool isMoving() const override {
    return RevealView::isMoving() || glyph_.isMoving() || level_.isMoving(loop_.now());
  }

  // The height is that of the name and status lines with a 1-point gap, or of the symbol's font if
  // that is taller. paintContent centres the same block, so a change to its lines or gap must be
  // made in both places.
  QSize sizeHint() const override {
    const double text = QFontMetricsF(style_.font(TextStyle::headline)).height() + style_.pt(1) +
                        QFontMetricsF(style_.font(TextStyle::caption)).height();
    const double symbol = QFontMetricsF(style_.font(TextStyle::title2)).height();
    return {0, static_cast<int>(std::ceil(std::max(text, symbol) + bleedHeight()))};
  }

 protected:
  void paintContent(QPainter& painter) override {
    const QRectF r = inner();
    const bool stale = row_.isStale;
    // Multiplied into the entrance fade: a stale row at a reveal of 0.5 is drawn at 0.2. The
    // colours below also drop to the secondary one, so stale rows lose contrast twice.
    if (stale) painter.setOpacity(painter.opacity() * kStaleOpacity);
    const QColor primary = stale ? style_.secondary : style_.primary;
    const QColor secondary = style_.secondary;

    const QRectF symbolFrame(r.left(), r.top(), style_.pt(30), r.height());
    paintSymbol(painter, row_.symbol, symbolFrame, style_.font(TextStyle::title2).pixelSize() * 1.15, secondary);

    // Bold replaces the style's own weight. Where Qt supports font features, digits of equal width
    // keep the level steady as it rolls.
    const QFont title3 = style_.font(TextStyle::title3, QFont::Bold, true);
    const QSizeF glyphSize = BatteryIcon::layoutSize(title3.pixelSize());
    const QRectF glyphFrame(r.right() - glyphSize.width(), r.center().y() - glyphSize.height() / 2, glyphSize.width(),
                            glyphSize.height());
    // The right side is laid out inwards from the edge, and the name and status take what is left.
    // At scale 1 with the edge at 300, a glyph 30 wide and a level 40 wide, the level ends at 264
    // and the text must end by 216.
    const double levelRight = glyphFrame.left() - style_.pt(6);
    level_.paint(painter, title3, primary, levelRight, r.center().y(), loop_.now());
    glyph_.paint(painter, glyphFrame, style_.glyphLook(), fillReveal(),
                 stale ? std::optional(secondary) : std::nullopt);

    const double textLeft = symbolFrame.right() + style_.pt(12);
    const double textRight = levelRight - level_.width(title3) - style_.pt(8);
    const QFont headline = style_.font(TextStyle::headline);
    const QFont caption = style_.font(TextStyle::caption);
    const QFontMetricsF hm(headline), cm(caption);
    // The two text lines are centred as one block, so the row still looks balanced when the symbol
    // sets its height. Each baseline is the top of its line plus the font's ascent, because
    // drawText takes a baseline.
    const double top = r.center().y() - (hm.height() + style_.pt(1) + cm.height()) / 2;
    painter.setFont(headline);
    painter.setPen(primary);
    painter.drawText(QPointF(textLeft, top + hm.ascent()), hm.elidedText(q(row_.name), Qt::ElideRight, textRight - textLeft));
    painter.setFont(caption);
    painter.setPen(secondary);
    painter.drawText(QPointF(textLeft, top + hm.height() + style_.pt(1) + cm.ascent()),
                     cm.elidedText(q(row_.status), Qt::ElideRight, textRight - textLeft));
  }

 private:
  DeviceRowContent row_;
  bool hasContent_ = false;
  LevelRoll level_;
  GlyphSlot glyph_;
};

namespace {

// Like a device row, but smaller and with optional parts: without a level there is no glyph, and
// without a detail the name stands alone. rebuild makes these anew, so their rolls carry on across
// in-place updates but not across a change of shape.
class AccessoryRowView final : public RevealView {
 public:
  AccessoryRowView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols,
                   const ReduceMotionSetting& reduceMotion)
      : RevealView(style, loop, symbols, reduceMotion.reducesMotion(), true), glyph_(loop, reduceMotion) {
    glyph_.setRedraw([this] { moved(); });
  }

  void setContent(const AccessoryRowContent& row) {
    const bool first = !hasContent_;
    row_ = row;
    hasContent_ = true;
    level_.set(row.levelText, loop_.now(), !first && !reduceMotion_);
    // Without a level the glyph keeps what it last showed. That stays unseen, because paintContent
    // also tests row_.level before it draws the glyph.
    if (row.level) glyph_.show(BatteryIcon{BatteryReading{*row.level, ChargeState::unknown, row.updatedAt}, std::nullopt, true});
    // Passing false each time means that an accessory does not pulse; the charge pulse belongs to
    // the device rows.
    glyph_.setOnPower(false, reduceMotion_);
    setToolTip(q(row.name + ", " + row.levelText));
    moved();
  }
  bool isMoving() const override {
    return RevealView::isMoving() || glyph_.isMoving() || level_.isMoving(loop_.now());
  }

  QSize sizeHint() const override {
    double text = QFontMetricsF(style_.font(TextStyle::body)).height();
    // The detail line and its gap are counted here on the same condition as in paintContent, so a
    // row without a detail is shorter.
    if (row_.detail) text += style_.pt(1) + QFontMetricsF(style_.font(TextStyle::caption)).height();
    const double symbol = QFontMetricsF(style_.font(TextStyle::title3)).height();
    return {0, static_cast<int>(std::ceil(std::max(text, symbol) + bleedHeight()))};
  }

 protected:
  void paintContent(QPainter& painter) override {
    const QRectF r = inner();
    const bool stale = row_.isStale;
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
      // With no glyph, the level text moves out to the right edge and uses the secondary colour,
      // as it stands for a missing reading.
      level_.paint(painter, body, secondary, r.right(), r.center().y(), loop_.now());
      levelLeft = r.right() - level_.width(body);
    }

    const double textLeft = symbolFrame.right() + style_.pt(12);
    // The name and detail share the room between the symbol and the level, less an 8-point gap.
    // levelLeft comes from whichever branch ran, so a row without a glyph has more room for its
    // name.
    const double width = levelLeft - style_.pt(8) - textLeft;
    const QFont caption = style_.font(TextStyle::caption);
    const QFontMetricsF bm(body), cm(caption);
    const double height = bm.height() + (row_.detail ? style_.pt(1) + cm.height() : 0);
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

 private:
  AccessoryRowContent row_;
  bool hasContent_ = false;
  LevelRoll level_;
  GlyphSlot glyph_;
};

// The time-left section: a header line with a chevron and, below it, the other devices' times. It
// has no hover background, and its height follows the number of others in the content.
class TimeLeftView final : public RevealView {
 public:
  TimeLeftView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion,
               PanelContentModel& model)
      : RevealView(style, loop, symbols, reduceMotion, false), model_(model) {
    setCursor(Qt::PointingHandCursor);
  }

  void setContent(const TimeLeftContent& section) {
    const bool first = !hasContent_;
    // Compared with the old section, so this must run before section_ is replaced. Updates that
    // change only the times leave a running toggle alone.
    if (first || section.isExpanded != section_.isExpanded) {
      const MotionCurve toggle = MotionCurve::springing(0.3, 1);
      if (first || reduceMotion_) {
        chevron_.jump(section.isExpanded ? 1 : 0);
        fade_.jump(section.isExpanded ? 1 : 0);
      } else {
        chevron_.animate(section.isExpanded ? 1 : 0, toggle, loop_.now());
        // The fade restarts from 0 on each animated toggle, while the chevron turns on from where
        // it is, so a quick second click reverses it without a jump.
        fade_.jump(0);
        fade_.animate(1, toggle, loop_.now());
      }
    }
    section_ = section;
    hasContent_ = true;
    setToolTip(q(section.helpText));
    // The size hint depends on how many others there are, so the layout has to be told to ask for
    // it again; a repaint alone would keep the old height.
    updateGeometry();
    moved();
  }
  bool isMoving() const override {
    const AbsoluteTime now = loop_.now();
    // The spinner has no animated value of its own: its angle is read from the clock. Counting it
    // as motion keeps the ticker running for as long as the section is calculating.
    return RevealView::isMoving() || chevron_.isMoving(now) || fade_.isMoving(now) || section_.isCalculating;
  }

  QSize sizeHint() const override {
    double h = headerHeight();
    for (std::size_t i = 0; i < section_.others.size(); ++i) h += style_.pt(8) + otherHeight();
    return {0, static_cast<int>(std::ceil(h + bleedHeight()))};
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Clicks count on the header and the bleed above and below it, not on the rows of other
    // devices. The view changes nothing by itself; the new state comes back through setContent.
    if (event->button() == Qt::LeftButton && event->position().y() <= style_.pt(kBleedY) + headerHeight() + style_.pt(kBleedY)) {
      model_.toggleOtherTimesLeft();
    }
  }

  void paintContent(QPainter& painter) override {
    const QRectF r = inner();
    const QRectF header(r.left(), r.top(), r.width(), headerHeight());
    const QRectF icon(header.left(), header.top(), style_.pt(30), header.height());
    if (section_.isCalculating) {
      paintSpinner(painter, icon.center(), style_.pt(7));
    } else {
      paintSymbol(painter, "hourglass", icon, style_.font(TextStyle::title3).pixelSize() * 1.1, style_.secondary);
    }
    double textRight = header.right();
    if (section_.hasOthers) {
      const double d = style_.pt(22);
      const QRectF circle(header.right() - d, header.center().y() - d / 2, d, d);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withAlpha(style_.primary, 0.07));
      painter.drawEllipse(circle);
      painter.save();
      // Turns the painter around the circle's centre, so that the down chevron points up when the
      // section is expanded; at 0.5 it is turned by 90 degrees. The circle is drawn before this
      // and does not turn.
      painter.translate(circle.center());
      painter.rotate(180 * chevron_.value(loop_.now()));
      painter.translate(-circle.center());
      paintSymbol(painter, "chevron.down", circle, style_.font(TextStyle::caption).pixelSize() * 1.1, style_.secondary);
      painter.restore();
      // The chevron takes 26 points from the header text: 22 for the circle and 4 for the gap.
      // Without it the text may run to the edge.
      textRight = circle.left() - style_.pt(4);
    }
    const QFont callout = style_.font(TextStyle::callout, QFont::DemiBold, true);
    const QFontMetricsF cm(callout);
    painter.setFont(callout);
    painter.setPen(style_.primary);
    const double textLeft = icon.right() + style_.pt(12);
    painter.drawText(QPointF(textLeft, header.center().y() - cm.height() / 2 + cm.ascent()),
                     cm.elidedText(q(section_.headerText), Qt::ElideRight, textRight - textLeft));

    painter.save();
    // Fades the rows of other devices but not the header, which is already drawn. Multiplying
    // keeps the section's own entrance fade.
    painter.setOpacity(painter.opacity() * clamp01(fade_.value(loop_.now())));
    double y = header.bottom();
    for (const auto& other : section_.others) {
      y += style_.pt(8);
      paintOther(painter, other, QRectF(r.left(), y, r.width(), otherHeight()));
      y += otherHeight();
    }
    painter.restore();
  }

 private:
  double headerHeight() const {
    // The largest of the chevron's circle and the two text heights, so none of them is cut off.
    // Size hint, click area and painting all read it from here and must agree.
    return std::max({style_.pt(22), QFontMetricsF(style_.font(TextStyle::title3)).height(),
                     QFontMetricsF(style_.font(TextStyle::callout)).height()});
  }
  double otherHeight() const { return QFontMetricsF(style_.font(TextStyle::title3)).height(); }

  void paintSpinner(QPainter& painter, QPointF center, double radius) const {
    // One turn a second, taken from the clock so that a late frame does not slow it down: a time
    // of 12.25 gives a quarter turn.
    const double turn = std::fmod(loop_.now(), 1.0);
    painter.save();
    for (int i = 0; i < 8; ++i) {
      const double angle = (i / 8.0 + turn) * 2 * M_PI;
      // Alpha rises from 0.25 for the first spoke to 1 for the last. The angle grows with i and
      // with time, so the brightest spoke leads and the others trail behind it.
      const double alpha = 0.25 + 0.75 * i / 7.0;
      QPen pen(withAlpha(style_.secondary, alpha), style_.pt(1.6), Qt::SolidLine, Qt::RoundCap);
      painter.setPen(pen);
      const QPointF dir(std::cos(angle), std::sin(angle));
      painter.drawLine(center + dir * radius * 0.5, center + dir * radius);
    }
    painter.restore();
  }

  // Draws one line from the right edge inwards: glyph, level, time, and the name in what remains.
  // It saves the painter because the stale opacity must not reach the next line.
  void paintOther(QPainter& painter, const OtherDeviceTimeContent& other, const QRectF& r) {
    painter.save();
    if (other.isStale) painter.setOpacity(painter.opacity() * kStaleOpacity);
    const QColor primary = other.isStale ? style_.secondary : style_.primary;
    const QRectF icon(r.left(), r.top(), style_.pt(30), r.height());
    paintSymbol(painter, other.symbol, icon, style_.font(TextStyle::callout).pixelSize() * 1.3, style_.secondary);
    const QFont levelFont = style_.font(TextStyle::callout, QFont::DemiBold, true);
    const QSizeF glyphSize = BatteryIcon::layoutSize(style_.font(TextStyle::callout).pixelSize());
    const QRectF glyphFrame(r.right() - glyphSize.width(), r.center().y() - glyphSize.height() / 2,
                            glyphSize.width(), glyphSize.height());
    // Drawn straight from the reading, with no GlyphSlot, so there is no pulse and the fill does
    // not grow with the entrance as it does in the rows above.
    BatteryIcon{other.reading, other.isStale ? std::optional(style_.secondary) : std::nullopt, true}
        .paint(painter, glyphFrame, style_.glyphLook());
    const QFontMetricsF lm(levelFont);
    const QString level = q(other.levelText);
    // `right` is the limit for the next item and moves left after each one. At scale 1 from an
    // edge of 300, with a glyph of 26, a level of 30 and a time of 40, it goes 268, 232 and 188,
    // where the name must end.
    double right = glyphFrame.left() - style_.pt(6);
    painter.setFont(levelFont);
    painter.setPen(primary);
    painter.drawText(QPointF(right - lm.horizontalAdvance(level), r.center().y() - lm.height() / 2 + lm.ascent()), level);
    right -= lm.horizontalAdvance(level) + style_.pt(6);
    const QFont caption = style_.font(TextStyle::caption, QFont::Normal, true);
    const QFontMetricsF capm(caption);
    const QString time = q(other.timeText);
    painter.setFont(caption);
    painter.setPen(style_.secondary);
    painter.drawText(QPointF(right - capm.horizontalAdvance(time), r.center().y() - capm.height() / 2 + capm.ascent()),
                     time);
    right -= capm.horizontalAdvance(time) + style_.pt(4);
    const QFont callout = style_.font(TextStyle::callout);
    const QFontMetricsF com(callout);
    painter.setFont(callout);
    painter.setPen(primary);
    const double left = icon.right() + style_.pt(12);
    painter.drawText(QPointF(left, r.center().y() - com.height() / 2 + com.ascent()),
                     com.elidedText(q(other.name), Qt::ElideRight, right - left));
    painter.restore();
  }

  PanelContentModel& model_;
  TimeLeftContent section_;
  bool hasContent_ = false;
  AnimatedValue chevron_{0};
  AnimatedValue fade_{1};
};

// The footer: the Bluetooth warning, Low Power Mode and its approval row,
// Settings and Quit. One widget with its own hit areas.
class FooterView final : public RevealView {
 public:
  FooterView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion, PanelContentModel& model)
      : RevealView(style, loop, symbols, reduceMotion, false), model_(model) {
    // Without tracking, Qt sends move events only while a button is held down, and hover would not
    // work.
    setMouseTracking(true);
  }

  void setContent(const FooterContent& footer) {
    footer_ = footer;
    buttons_.resize(3);
    const AbsoluteTime now = loop_.now();
    if (footer.lowPowerButton) {
      Button& b = buttons_[0];
      const double lit = footer.lowPowerButton->isLit ? 1 : 0;
      // The first content and reduced motion set the light at once. Otherwise an animation starts
      // only when the target differs, so repeated updates do not restart one that is running.
      if (!hasContent_ || reduceMotion_) b.lit.jump(lit);
      else if (b.lit.target() != lit) b.lit.animate(lit, MotionCurve::eased(EaseCurve::easeOut, 0.18), now);
    }
    hasContent_ = true;
    // The order matters: layoutParts computes height_, which sizeHint returns once updateGeometry
    // makes the layout ask again.
    layoutParts();
    updateGeometry();
    moved();
  }
  bool isMoving() const override {
    if (RevealView::isMoving()) return true;
    const AbsoluteTime now = loop_.now();
    return std::any_of(buttons_.begin(), buttons_.end(), [now](const Button& b) {
      return b.hover.isMoving(now) || b.press.isMoving(now) || b.lit.isMoving(now);
    });
  }

  QSize sizeHint() const override { return {0, static_cast<int>(std::ceil(height_ + bleedHeight()))}; }

 protected:
  // Button widths come from the widget's width, so the areas are computed again on each resize;
  // otherwise hits would be tested against the old positions.
  void resizeEvent(QResizeEvent*) override { layoutParts(); }

  void mouseMoveEvent(QMouseEvent* event) override { setHovered(hit(event->position())); }
  void leaveEvent(QEvent*) override { setHovered(-1); }
  void mousePressEvent(QMouseEvent* event) override {
    // Remembers links (3 and 4) as well as buttons, since both need the press and the release on
    // the same part. Only the buttons show a pressed look.
    pressed_ = hit(event->position());
    if (pressed_ >= 0 && pressed_ < 3 && enabled(pressed_)) {
      buttons_[static_cast<std::size_t>(pressed_)].press.animate(1, MotionCurve::springing(0.2, 1), loop_.now());
      moved();
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const int was = pressed_;
    pressed_ = -1;
    if (was >= 0 && was < 3) {
      buttons_[static_cast<std::size_t>(was)].press.animate(0, MotionCurve::springing(0.2, 1), loop_.now());
      moved();
    }
    // A click counts if the release is on the part that was pressed and it is enabled: pressing
    // Settings and letting go over Quit does nothing. The press has been cleared by now in either
    // case.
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

  void paintContent(QPainter& painter) override {
    const QFont callout = style_.font(TextStyle::callout);
    const QFontMetricsF cm(callout);
    painter.setFont(callout);
    // Draws the text and its link on one baseline. The link's place comes from layoutParts, so
    // what is drawn and what can be clicked stay together.
    const auto textRow = [&](const QRectF& area, const std::string& text, const std::optional<QRectF>& linkArea,
                             const std::string& link) {
      painter.setPen(style_.secondary);
      const double baseline = area.center().y() - cm.height() / 2 + cm.ascent();
      painter.drawText(QPointF(area.left(), baseline), q(text));
      if (linkArea) {
        painter.setPen(linkColor(style_.appearance));
        painter.drawText(QPointF(linkArea->left(), baseline), q(link));
      }
    };
    if (footer_.bluetoothWarning) textRow(bluetoothArea_, *footer_.bluetoothWarning, links_[0], footer_.bluetoothLink.value_or(""));
    if (footer_.lowPowerButton) paintButton(painter, 0, *footer_.lowPowerButton);
    if (footer_.approvalText) textRow(approvalArea_, *footer_.approvalText, links_[1], footer_.approvalLink);
    paintButton(painter, 1, footer_.settings);
    paintButton(painter, 2, footer_.quit);
  }

 private:
  struct Button {
    QRectF rect;
    AnimatedValue hover{0};
    AnimatedValue press{0};
    AnimatedValue lit{0};
  };

  QColor hoverColor(PanelButtonContent::Hover hover) const {
    switch (hover) {
      case PanelButtonContent::Hover::yellow: return systemYellow(style_.appearance);
      case PanelButtonContent::Hover::red: return systemRed(style_.appearance);
      case PanelButtonContent::Hover::primary: break;
    }
    return style_.primary;
  }

  // Callers rule out -1 first, because an index with no case here counts as enabled. That default
  // is meant for Settings and Quit.
  bool enabled(int index) const {
    if (index == 0) return footer_.lowPowerButton && footer_.lowPowerButton->isEnabled;
    if (index == 3) return footer_.bluetoothLink.has_value();
    if (index == 4) return footer_.approvalText.has_value();
    return true;
  }

  void paintButton(QPainter& painter, std::size_t index, const PanelButtonContent& content) {
    const Button& b = buttons_[index];
    const AbsoluteTime now = loop_.now();
    const double hover = clamp01(b.hover.value(now));
    const double press = clamp01(b.press.value(now));
    const double lit = clamp01(b.lit.value(now));
    // The larger of the two, so a lit button keeps its full colour when the pointer leaves, and
    // hovering over it adds nothing.
    const double accent = std::max(hover, lit);  // how far toward the hover colour
    const QColor base = style_.primary;
    const QColor tint = hoverColor(content.hover);
    // Blends each channel in a straight line: red going from 0.2 to 1.0 is 0.6 at t = 0.5. The
    // result is opaque, and the fill gets its transparency afterwards. When the hover colour is
    // the primary one, the blend changes nothing.
    const auto mix = [&](const QColor& a, const QColor& c, double t) {
      return QColor::fromRgbF(static_cast<float>(a.redF() + (c.redF() - a.redF()) * t),
                              static_cast<float>(a.greenF() + (c.greenF() - a.greenF()) * t),
                              static_cast<float>(a.blueF() + (c.blueF() - a.blueF()) * t));
    };
    const QColor colour = mix(base, tint, accent);
    const double alpha = press > 0 ? 0.15 + (0.22 - 0.15 * accent - 0.08 * (1 - accent)) * press
                                   : 0.08 + (0.15 - 0.08) * accent;
    painter.save();
    if (!content.isEnabled) painter.setOpacity(painter.opacity() * 0.5);
    const QPointF c = b.rect.center();
    // A fully pressed button shrinks by 3 % around its centre; under reduced motion it keeps its
    // size.
    const double scale = reduceMotion_ ? 1 : 1 - 0.03 * press;
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
    painter.fillPath(continuousRoundedRect(b.rect, style_.pt(12)), withAlpha(colour, alpha));
    const QFont font = style_.font(TextStyle::callout, QFont::Medium);
    const QFontMetricsF fm(font);
    const QString label = q(content.label);
    const double symbolSize = fm.height();
    const double width = symbolSize + style_.pt(6) + fm.horizontalAdvance(label);
    // Symbol, gap and label are centred as one group. With a symbol of 16, a gap of 6 and a label
    // of 58, the group is 80 wide; around a centre of 150 it starts at 110 and the label at 132.
    const double left = c.x() - width / 2;
    symbols_.paint(painter, content.symbol, QRectF(left, c.y() - symbolSize / 2, symbolSize, symbolSize), colour);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(left + symbolSize + style_.pt(6), c.y() - fm.height() / 2 + fm.ascent()), label);
    painter.restore();
  }

  // Places the parts from top to bottom, and painting, hit tests and the size hint all use the
  // result. An absent part takes neither height nor spacing: at scale 1 with text lines of 15 and
  // buttons of 30, a warning, the Low Power button and the last row give 25 + 40 + 30 = 95.
  void layoutParts() {
    const QRectF r = inner();
    const QFontMetricsF cm(style_.font(TextStyle::callout));
    const double lineHeight = cm.height();
    const double buttonHeight = std::max(style_.pt(30), QFontMetricsF(style_.font(TextStyle::callout, QFont::Medium)).height() + style_.pt(12));
    const double spacing = style_.pt(10);
    double y = r.top();
    // Cleared first so that a link which has gone from the content leaves no area behind that
    // could still be clicked.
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
      // An empty rectangle contains no point, so hit cannot return 0 while the button is absent.
      buttons_[0].rect = QRectF();
    }
    if (footer_.approvalText) {
      approvalArea_ = textRowArea(*footer_.approvalText, footer_.approvalLink, 1);
    }
    // Settings and Quit share the last row with 8 points between them: a width of 308 gives two
    // buttons of 150, the second starting at 158.
    const double half = (r.width() - style_.pt(8)) / 2;
    buttons_[1].rect = QRectF(r.left(), y, half, buttonHeight);
    buttons_[2].rect = QRectF(r.left() + half + style_.pt(8), y, half, buttonHeight);
    y += buttonHeight;
    height_ = y - r.top();
  }

  // 0–2: the buttons; 3: the Bluetooth link; 4: the approval link; -1: none.
  int hit(QPointF p) const {
    // Index order matters here: a button's place in buttons_ is the number that enabled and the
    // click switch use for it.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i].rect.contains(p)) return static_cast<int>(i);
    }
    if (links_[0] && links_[0]->contains(p)) return 3;
    if (links_[1] && links_[1]->contains(p)) return 4;
    return -1;
  }

  void setHovered(int index) {
    // Mouse moves arrive in quick succession, so staying on the same part must not restart its
    // animation.
    if (index == hovered_) return;
    const AbsoluteTime now = loop_.now();
    const MotionCurve ease = MotionCurve::eased(EaseCurve::easeOut, 0.12);
    if (hovered_ >= 0 && hovered_ < 3) buttons_[static_cast<std::size_t>(hovered_)].hover.animate(0, ease, now);
    hovered_ = index;
    // A disabled part is still recorded as hovered, but it gets no hover colour and keeps the
    // arrow cursor. Links change the cursor alone.
    if (index >= 0 && index < 3 && enabled(index)) buttons_[static_cast<std::size_t>(index)].hover.animate(1, ease, now);
    setCursor(index >= 0 && enabled(index) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    moved();
  }

  PanelContentModel& model_;
  FooterContent footer_;
  bool hasContent_ = false;
  std::vector<Button> buttons_{3};
  std::array<std::optional<QRectF>, 2> links_;
  QRectF bluetoothArea_;
  QRectF approvalArea_;
  double height_ = 0;
  int hovered_ = -1;
  int pressed_ = -1;
};

// Tells whether refresh can update the views in place. It walks them by position, so the counts
// and the optional sections must match. Device kinds must match in order too, since each device
// row is kept under its kind.
bool sameShape(const PanelList& a, const PanelList& b) {
  if (a.devices.size() != b.devices.size() || a.accessories.size() != b.accessories.size() ||
      a.timeLeft.has_value() != b.timeLeft.has_value() || a.pairingCode.has_value() != b.pairingCode.has_value()) {
    return false;
  }
  for (std::size_t i = 0; i < a.devices.size(); ++i) {
    if (a.devices[i].kind != b.devices[i].kind) return false;
  }
  return true;
}

}  // namespace

BatteryPanel::BatteryPanel(BatteryPanelDependencies deps, QWidget* parent)
    : PanelContent(parent), deps_(std::move(deps)) {
  // Must come before rebuild, as the views measure their text with this style. The model is
  // likewise needed first, for the content that rebuild reads.
  style_ = PanelStyle::fromPalette(palette(), font());
  model_ = std::make_unique<PanelContentModel>(deps_.loop, deps_.source);
  model_->onChange = [this] { refresh(); };
  setFixedWidth(static_cast<int>(std::lround(style_.pt(panel::kWidth))));
  setFocusPolicy(Qt::StrongFocus);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // Keeps the panel's minimum size in step with the layout, so it cannot be made smaller than its
  // content needs.
  layout_->setSizeConstraint(QLayout::SetMinimumSize);
  rebuild();

  auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  QObject::connect(settings, &QShortcut::activated, this, [this] { model_->showSettings(); });
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  QObject::connect(quit, &QShortcut::activated, this, [this] { model_->quit(); });
}

// The ticker and onChange both call back into this object, so they are cut off first. The child
// views are deleted later, by the QWidget base, when style_ and model_ are already gone; their
// destructors must not use either.
BatteryPanel::~BatteryPanel() {
  if (ticker_ != 0) deps_.loop.cancel(ticker_);
  model_->onChange = nullptr;
}

// The width is fixed by the scale, and the height is the layout's hint. The layout skips hidden
// widgets, so while settings are open the list adds no height.
QSize BatteryPanel::idealSize() const {
  const QSize hint = layout_->sizeHint();
  return {static_cast<int>(std::lround(style_.pt(panel::kWidth))), hint.height()};
}

// reveal_ is stored before the model is told, because a rebuild reads it to decide whether new
// views start out shown. The views animate only when isShown changes, so a repeated call does not
// restart the entrance.
void BatteryPanel::setReveal(const PanelReveal& reveal) {
  const bool wasShown = reveal_.isShown;
  reveal_ = reveal;
  if (reveal.isShown) {
    model_->appeared();
    setFocus();
  } else {
    model_->disappeared();
  }
  if (reveal.isShown != wasShown) {
    for (RevealView* view : views_) view->reveal(reveal.isShown, true);
    startTicker();
  }
}

int BatteryPanel::pulsesOf(DeviceKind kind) const {
  const auto it = deviceRows_.find(kind);
  return it == deviceRows_.end() ? 0 : it->second->pulses();
}

bool BatteryPanel::isAnimating() const { return ticker_ != 0; }

void BatteryPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
    // The views read this same object, so it is replaced before the rebuild. Rebuilding is needed
    // because margins, spacing and the scroll height were turned into pixels when the list was
    // made.
    style_ = PanelStyle::fromPalette(palette(), font());
    setFixedWidth(static_cast<int>(std::lround(style_.pt(panel::kWidth))));
    rebuild();
  }
  PanelContent::changeEvent(event);
}

void BatteryPanel::paintEvent(QPaintEvent*) {}

void BatteryPanel::keyPressEvent(QKeyEvent* event) {
  // The same two keys as the shortcuts from the constructor, for a press that reaches the panel as
  // an ordinary key event. Other keys go on to the base class.
  const QKeySequence pressed(event->keyCombination());
  if (pressed.matches(QKeySequence(Qt::CTRL | Qt::Key_Comma)) == QKeySequence::ExactMatch) {
    model_->showSettings();
  } else if (pressed.matches(QKeySequence(Qt::CTRL | Qt::Key_Q)) == QKeySequence::ExactMatch) {
    model_->quit();
  } else {
    PanelContent::keyPressEvent(event);
  }
}

// Makes the list anew from the model's content. Device rows are taken out of the old list, reused
// where their kind is still present and deleted otherwise; the other views are created afresh.
void BatteryPanel::rebuild() {
  const PanelList& content = model_->content();
  const bool reduceMotion = deps_.reduceMotion.reducesMotion();
  // Device rows live on across rebuilds: their pulse watches the power state.
  for (auto& [kind, row] : deviceRows_) row->setParent(nullptr);
  std::map<DeviceKind, DeviceRowView*> keptRows;
  delete list_;
  list_ = nullptr;
  // These pointers refer to views that have just been deleted or detached; nothing may use them
  // until the list is filled again.
  views_.clear();

  list_ = new QWidget(this);
  auto* column = new QVBoxLayout(list_);
  const double margin = panel::kMargin;
  // The bleed is taken off the margins, and twice off the spacing, because each view brings that
  // inset itself. The content then sits exactly at the panel's margin.
  column->setContentsMargins(static_cast<int>(style_.pt(margin - kBleedX)), static_cast<int>(style_.pt(margin - kBleedY)),
                             static_cast<int>(style_.pt(margin - kBleedX)), static_cast<int>(style_.pt(margin - kBleedY)));
  column->setSpacing(static_cast<int>(std::lround(style_.pt(panel::kSpacing - 2 * kBleedY))));
  // Registers a view in the layout and in views_. It is shown or hidden at once, without an
  // entrance, but keeps its order for the next setReveal. Its place in views_ is what refresh
  // relies on.
  const auto add = [&](RevealView* view, int order, QVBoxLayout* into) {
    view->setOrder(order);
    view->reveal(reveal_.isShown, false);
    view->onMotion = [this] { startTicker(); };
    into->addWidget(view);
    views_.push_back(view);
  };

  for (const DeviceRowContent& row : content.devices) {
    DeviceRowView* view = nullptr;
    if (const auto it = deviceRows_.find(row.kind); it != deviceRows_.end()) {
      view = it->second;
      // Taking the reused row out of the old map leaves only the rows of devices that have gone.
      deviceRows_.erase(it);
    } else {
      view = new DeviceRowView(style_, deps_.loop, deps_.symbols, deps_.reduceMotion);
    }
    view->setParent(list_);
    keptRows[row.kind] = view;
    view->setContent(row);
    add(view, row.revealOrder, column);
  }
  // These rows have no parent any more, so nothing else would delete them.
  for (auto& [kind, row] : deviceRows_) delete row;
  deviceRows_ = std::move(keptRows);

  if (!content.accessories.empty()) {
    add(new DividerView(style_, deps_.loop, deps_.symbols, reduceMotion, false), content.accessoryDividerOrder, column);
    QVBoxLayout* rows = column;
    if (content.accessoriesScroll) {
      auto* scroll = new QScrollArea(list_);
      scroll->setFrameShape(QFrame::NoFrame);
      // The rows ask for a width of 0, so the inner widget has to be stretched to the width of the
      // scroll area.
      scroll->setWidgetResizable(true);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setFixedHeight(static_cast<int>(std::lround(style_.pt(panel::kAccessoryScrollHeight))));
      scroll->viewport()->setAutoFillBackground(false);
      auto* inner = new QWidget;
      inner->setAutoFillBackground(false);
      rows = new QVBoxLayout(inner);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(column->spacing());
      // The scroll area takes ownership of inner here, which is why it was made without a parent.
      scroll->setWidget(inner);
      column->addWidget(scroll);
    }
    for (const AccessoryRowContent& row : content.accessories) {
      auto* view = new AccessoryRowView(style_, deps_.loop, deps_.symbols, deps_.reduceMotion);
      view->setContent(row);
      add(view, row.revealOrder, rows);
    }
  }
  add(new DividerView(style_, deps_.loop, deps_.symbols, reduceMotion, false), content.dividerOrder, column);
  if (content.timeLeft) {
    auto* view = new TimeLeftView(style_, deps_.loop, deps_.symbols, reduceMotion, *model_);
    view->setContent(*content.timeLeft);
    add(view, content.timeLeft->revealOrder, column);
    // Shares the section's order so that both enter together. It comes and goes with the section,
    // and refresh steps over the two as a pair.
    add(new DividerView(style_, deps_.loop, deps_.symbols, reduceMotion, false), content.timeLeft->revealOrder, column);
  }
  if (content.pairingCode && deps_.makePairingCode) {
    // A stock-widget block: it appears with the list rather than fading in.
    QWidget* code = deps_.makePairingCode(*content.pairingCode);
    // Belongs to the list, so it is deleted with it on the next rebuild. It is not added to
    // views_, and refresh must not count it.
    code->setParent(list_);
    code->setObjectName("pairingCode");
    column->addWidget(code);
  }
  auto* footer = new FooterView(style_, deps_.loop, deps_.symbols, reduceMotion, *model_);
  footer->setContent(content.footer);
  add(footer, content.footer.revealOrder, column);

  layout_->addWidget(list_);
  // Stored before refresh so that refresh finds no difference and does not rebuild again. The call
  // is still needed: a new child widget starts hidden, and refresh shows the list unless settings
  // are open.
  shape_ = content;
  refresh();
}

// Brings the widgets in line with the model in two steps: first it swaps between settings and
// list, then it updates the list's content. The list is updated even while settings cover it, so
// it is current when they close.
void BatteryPanel::refresh() {
  // Without a factory for the settings view the panel stays on the list, whatever the model says.
  const bool showSettings = model_->showsSettings() && deps_.makeSettings;
  if (showSettings && !settings_) {
    settings_ = deps_.makeSettings([this] { model_->closeSettings(); });
    settings_->setParent(this);
    layout_->addWidget(settings_);
    settings_->show();
  } else if (!showSettings && settings_) {
    delete settings_;
    settings_ = nullptr;
  }
  // True only when the list's visibility has to flip, so the ideal size is not announced here for
  // a plain content update.
  if (list_->isHidden() != showSettings) {
    list_->setVisible(!showSettings);
    notifyIdealSizeChanged();
  }

  const PanelList& content = model_->content();
  if (content == shape_) return;
  if (!sameShape(content, shape_)) {
    rebuild();
    notifyIdealSizeChanged();
    return;
  }
  // Same items: update them in place, so hover, rolls and pulses carry on.
  std::size_t index = 0;
  // The casts rest on the order in rebuild, so a view added there needs a matching step here. With
  // two devices, three accessories and a time-left section, the devices are 0 and 1, the
  // accessories 3 to 5, the section 7 and the footer 9.
  for (const DeviceRowContent& row : content.devices) static_cast<DeviceRowView*>(views_[index++])->setContent(row);
  if (!content.accessories.empty()) {
    ++index;  // the divider
    for (const AccessoryRowContent& row : content.accessories) {
      static_cast<AccessoryRowView*>(views_[index++])->setContent(row);
    }
  }
  ++index;  // the divider
  if (content.timeLeft) {
    static_cast<TimeLeftView*>(views_[index])->setContent(*content.timeLeft);
    index += 2;
  }
  static_cast<FooterView*>(views_[index])->setContent(content.footer);
  shape_ = content;
  notifyIdealSizeChanged();
}

void BatteryPanel::startTicker() {
  // A ticker_ of 0 means that none is running. Views call this on each change, and the test keeps
  // them to one shared ticker.
  if (ticker_ != 0) return;
  ticker_ = deps_.loop.repeat(kFrameSeconds, [this] { tick(); });
}

// Repaints the views that are moving, and stops the ticker in the first frame that finds none. A
// panel at rest therefore costs no timer.
void BatteryPanel::tick() {
  bool moving = false;
  for (RevealView* view : views_) {
    if (view->isMoving()) {
      moving = true;
      view->update();
    }
  }
  if (!moving && ticker_ != 0) {
    deps_.loop.cancel(ticker_);
    ticker_ = 0;
    // The last paint may have come just before an animation reached its end, so all views are
    // painted once more at their final values.
    for (RevealView* view : views_) view->update();  // the frame at rest
  }
}

}  // namespace voltaro
