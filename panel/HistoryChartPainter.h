#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

#include "panel/HistoryChart.h"

namespace voltaro {

struct ChartLook {
  QColor line;  // opaque: neighbouring bars overlap
  QColor grid;
  QColor charging;
  double lineWidth = 1.5;  // logical pixels
};

// The device pixels across `plot`: the column count to reduce to for it.
int chartColumnCount(const QPainter& painter, const QRectF& plot);

// Paints reduced columns into `plot` (logical pixels, its left edge on a
// device pixel), one column per device pixel: the shaded charging spans, the
// 0, 50 and 100 % lines, and for each column a bar from its lowest to its
// highest level: no stroke crosses a pixel column's edge, so the line is as
// crisp at 1× as at 2×.
void paintChartColumns(QPainter& painter, const QRectF& plot, const ChartColumns& columns, const ChartLook& look);

}  // namespace voltaro
