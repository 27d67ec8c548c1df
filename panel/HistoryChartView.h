#pragma once

#include <QRectF>
#include <array>
#include <functional>
#include <vector>

#include "panel/HistoryChartPainter.h"
#include "panel/PanelContentModel.h"
#include "panel/RevealView.h"

namespace voltaro {

// The history chart unfolded under a row: the span's toggles, the level
// over that span with the charging spans shaded, and the rate under it.
class HistoryChartView final : public RevealView {
 public:
  HistoryChartView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion);

  void setContent(const HistoryChartContent& chart);
  void setPoints(std::vector<HistoryPoint> points);
  const HistoryChartContent& content() const { return chart_; }
  std::function<void(ChartSpan)> onSpan;

  // Fades (and, with full motion, drops) in, or out where it stands.
  void unfold(bool animated);
  void fold();
  // Folded and at rest: the panel may take it away.
  bool isFolded() const;
  bool isMoving() const override;
  QSize sizeHint() const override;

  // Where the plot and the toggles lie inside the view (logical pixels).
  QRectF plotRect() const;
  std::array<QRectF, 3> toggleRects() const;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintContent(QPainter& painter) override;

 private:
  double headerHeight() const;
  const ChartColumns& columnsFor(int count);

  HistoryChartContent chart_;
  std::vector<HistoryPoint> points_;
  AnimatedValue fade_{1};
  bool isFolding_ = false;
  // The reduction last drawn, kept while its inputs stay the same.
  ChartColumns columns_;
  int columnCount_ = 0;
  ChartSpan columnsSpan_ = ChartSpan::day;
  AbsoluteTime columnsNow_ = 0;
  bool columnsValid_ = false;
};

}  // namespace voltaro
