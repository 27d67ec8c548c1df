/*
 * Shows a battery's history as a chart and turns clicks and arrow keys into requests for another
 * time span. The view never changes its own span: it calls onSpan, and the chosen toggle moves
 * once setContent brings a chart with the new span. Painting reduces the points to the plot's
 * pixel columns through columnsFor, which keeps the last result, and hands them to
 * paintChartColumns. unfold and fold drive one fade value that sets the opacity and, with full
 * motion, a small drop.
 */
#include "panel/HistoryChartView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "glyphs/ContinuousCorners.h"

namespace voltaro {

using namespace panelpaint;

namespace {

// Lengths in points.
constexpr double kIndent = 42;       // under the row's text, past its symbol
constexpr double kLabelGutter = 32;  // the level labels right of the plot
constexpr double kPlotHeight = 72;
constexpr double kToggleGap = 4;
constexpr double kTogglePadding = 7;

std::string spanTitle(ChartSpan span) {
  switch (span) {
    case ChartSpan::day:
      return "Last 24 hours";
    case ChartSpan::week:
      return "Last 7 days";
    case ChartSpan::fortnight:
      return "Last 14 days";
  }
  return {};
}

std::string spanStart(ChartSpan span) { return std::string(chartSpanLabel(span)) + " ago"; }

int indexOf(ChartSpan span) {
  for (int i = 0; i < 3; ++i) {
    if (kChartSpans[i] == span) return i;
  }
  return 0;
}

}  // namespace

HistoryChartView::HistoryChartView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion)
    : RevealView(style, loop, symbols, reduceMotion, false) {
  // Lets the view take focus by Tab or click, which keyPressEvent needs to receive the arrow keys.
  setFocusPolicy(Qt::StrongFocus);
}

// The kept columns need no reset here, since columnsFor compares the span and the time itself.
void HistoryChartView::setContent(const HistoryChartContent& chart) {
  chart_ = chart;
  const QString span = q(spanTitle(chart.span));
  setToolTip(chart.rateText ? span + ", " + q(*chart.rateText) : span);
  moved();
}

void HistoryChartView::setPoints(std::vector<HistoryPoint> points) {
  points_ = std::move(points);
  // columnsFor does not compare the points, so without this reset the old curve would stay on
  // screen.
  columnsValid_ = false;
  update();
}

void HistoryChartView::unfold(bool animated) {
  // Makes isFolded() false at once, even when the view is opened again in the middle of a fold.
  isFolding_ = false;
  if (!animated) {
    fade_.jump(1);
  } else {
    // An animated unfold starts from nothing, whatever value an unfinished fold had reached;
    // fold() has no such jump.
    fade_.jump(0);
    fade_.animate(1, reduceMotion_ ? MotionCurve::eased(EaseCurve::easeOut, 0.2) : MotionCurve::springing(0.3, 1),
                  loop_.now());
  }
  moved();
}

void HistoryChartView::fold() {
  isFolding_ = true;
  fade_.animate(0, reduceMotion_ ? MotionCurve::eased(EaseCurve::easeIn, 0.15) : MotionCurve::springing(0.3, 1),
                loop_.now());
  moved();
}

// Both parts are needed: an open view at rest is not folded, nor is one still fading out.
bool HistoryChartView::isFolded() const { return isFolding_ && !fade_.isMoving(loop_.now()); }

bool HistoryChartView::isMoving() const { return RevealView::isMoving() || fade_.isMoving(loop_.now()); }

double HistoryChartView::headerHeight() const {
  return QFontMetricsF(style_.font(TextStyle::caption)).height() + style_.pt(6);
}

// Adds up the same heights and gaps that paintContent stacks, with the rate line counted only when
// there is a rate. Change the two together, or the last line is cut off or leaves a gap.
QSize HistoryChartView::sizeHint() const {
  const double caption2 = QFontMetricsF(style_.font(TextStyle::caption2)).height();
  double h = headerHeight() + style_.pt(6) + style_.pt(kPlotHeight) + style_.pt(3) + caption2;
  if (chart_.rateText) h += style_.pt(4) + QFontMetricsF(style_.font(TextStyle::caption)).height();
  return {0, static_cast<int>(std::ceil(h + bleedHeight()))};
}

// Whole logical pixels keep the bars sharp. If pt() leaves lengths unchanged and the inner area
// runs from 0 to 300, the plot runs from 42 to 268, 226 wide.
QRectF HistoryChartView::plotRect() const {
  const QRectF r = inner();
  const double left = std::round(r.left() + style_.pt(kIndent));
  const double right = std::round(r.right() - style_.pt(kLabelGutter));
  const double top = std::round(r.top() + headerHeight() + style_.pt(6));
  return {left, top, right - left, std::round(style_.pt(kPlotHeight))};
}

// Placed from the right edge leftwards, so the last span ends flush with it, while the indices
// still follow kChartSpans. Painting and hit testing both use these boxes; the widths are measured
// in the same demi-bold font that draws the labels.
std::array<QRectF, 3> HistoryChartView::toggleRects() const {
  const QRectF r = inner();
  const QFontMetricsF fm(style_.font(TextStyle::caption, QFont::DemiBold));
  std::array<QRectF, 3> rects;
  double right = r.right();
  for (int i = 2; i >= 0; --i) {
    const double width =
        fm.horizontalAdvance(q(std::string(chartSpanLabel(kChartSpans[i])))) + 2 * style_.pt(kTogglePadding);
    rects[static_cast<std::size_t>(i)] = QRectF(right - width, r.top(), width, headerHeight());
    right -= width + style_.pt(kToggleGap);
  }
  return rects;
}

// The release position alone decides, and a click on the span already chosen still calls onSpan.
void HistoryChartView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto rects = toggleRects();
  for (int i = 0; i < 3; ++i) {
    if (rects[static_cast<std::size_t>(i)].contains(event->position()) && onSpan) onSpan(kChartSpans[i]);
  }
}

// Left goes to the shorter span and Right to the longer. At either end, or with no onSpan set, the
// key goes on to the base class.
void HistoryChartView::keyPressEvent(QKeyEvent* event) {
  const int index = indexOf(chart_.span);
  if (event->key() == Qt::Key_Left && index > 0 && onSpan) {
    onSpan(kChartSpans[index - 1]);
  } else if (event->key() == Qt::Key_Right && index < 2 && onSpan) {
    onSpan(kChartSpans[index + 1]);
  } else {
    RevealView::keyPressEvent(event);
  }
}

// The chart ends at chart_.now, not at the clock's time, so the frames of a fade reuse one
// reduction. For a week and a `now` of 1,000,000 it starts at 395,200. The reference is to a
// member that the next reduction overwrites.
const ChartColumns& HistoryChartView::columnsFor(int count) {
  if (!columnsValid_ || count != columnCount_ || chart_.span != columnsSpan_ || chart_.now != columnsNow_) {
    columns_ = reduceHistory(points_, chart_.now - chartSpanSeconds(chart_.span), chart_.now, count);
    columnCount_ = count;
    columnsSpan_ = chart_.span;
    columnsNow_ = chart_.now;
    columnsValid_ = true;
  }
  return columns_;
}

void HistoryChartView::paintContent(QPainter& painter) {
  const double v = clamp01(fade_.value(loop_.now()));
  if (v <= 0) return;
  // Multiplied in, so an opacity already set on the painter still counts.
  painter.setOpacity(painter.opacity() * v);
  // Halfway through the fade the content sits 3 points high. Rounding keeps the plot on whole
  // logical pixels while it moves.
  if (!reduceMotion_) painter.translate(0, std::round(style_.pt(-6) * (1 - v)));
  const QRectF r = inner();
  const QRectF plot = plotRect();

  // The span's name, and its toggles on the right.
  const QFont caption = style_.font(TextStyle::caption);
  const QFontMetricsF cm(caption);
  const double headerMiddle = r.top() + headerHeight() / 2;
  painter.setFont(caption);
  painter.setPen(style_.secondary);
  painter.drawText(QPointF(plot.left(), headerMiddle - cm.height() / 2 + cm.ascent()), q(spanTitle(chart_.span)));
  const QFont toggleFont = style_.font(TextStyle::caption, QFont::DemiBold);
  const QFontMetricsF tm(toggleFont);
  painter.setFont(toggleFont);
  const auto rects = toggleRects();
  for (int i = 0; i < 3; ++i) {
    const QRectF& box = rects[static_cast<std::size_t>(i)];
    const bool chosen = kChartSpans[i] == chart_.span;
    if (chosen) {
      painter.fillPath(continuousRoundedRect(box, box.height() / 2), withAlpha(style_.primary, 0.1));
    }
    painter.setPen(chosen ? style_.primary : style_.secondary);
    painter.drawText(box, Qt::AlignCenter, q(std::string(chartSpanLabel(kChartSpans[i]))));
  }

  // Reaches 2 points beyond the plot on each side and has to come before the columns, which are
  // painted over it.
  painter.fillPath(
      continuousRoundedRect(plot.adjusted(-style_.pt(2), -style_.pt(2), style_.pt(2), style_.pt(2)), style_.pt(4)),
      withAlpha(style_.primary, 0.035));
  // Opaque: the bars overlap.
  const ChartLook look{style_.primary, withAlpha(style_.primary, 0.12), withAlpha(systemGreen(style_.appearance), 0.28),
                       style_.pt(1.5)};
  // The count comes from the device being painted: a plot 226 wide gives 452 columns at a ratio of
  // 2. A change of ratio changes the count and so forces a new reduction.
  paintChartColumns(painter, plot, columnsFor(chartColumnCount(painter, plot)), look);

  // Levels on the right, times below.
  const QFont small = style_.font(TextStyle::caption2, QFont::Normal, true);
  const QFontMetricsF sm(small);
  painter.setFont(small);
  painter.setPen(style_.secondary);
  const double labelLeft = plot.right() + style_.pt(4);
  // The top two labels are centred roughly on their grid lines, while "0%" stands with its
  // baseline on the plot's bottom edge, clear of the times below.
  painter.drawText(QPointF(labelLeft, plot.top() + sm.ascent() / 2), "100%");
  painter.drawText(QPointF(labelLeft, plot.center().y() + sm.ascent() / 2 - sm.descent() / 2), "50%");
  painter.drawText(QPointF(labelLeft, plot.bottom()), "0%");
  const double timeBaseline = plot.bottom() + style_.pt(3) + sm.ascent();
  painter.drawText(QPointF(plot.left(), timeBaseline), q(spanStart(chart_.span)));
  const QString now = "Now";
  painter.drawText(QPointF(plot.right() - sm.horizontalAdvance(now), timeBaseline), now);

  if (chart_.rateText) {
    painter.setFont(caption);
    painter.setPen(style_.primary);
    const double baseline = timeBaseline + sm.descent() + style_.pt(4) + cm.ascent();
    // The rate may run under the level labels up to the inner right edge before it is shortened.
    painter.drawText(QPointF(plot.left(), baseline),
                     cm.elidedText(q(*chart_.rateText), Qt::ElideRight, r.right() - plot.left()));
  }
}

}  // namespace voltaro
