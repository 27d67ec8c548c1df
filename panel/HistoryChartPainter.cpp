#include "panel/HistoryChartPainter.h"

#include <QPaintDevice>
#include <algorithm>
#include <cmath>

namespace voltaro {
namespace {

double pixelRatio(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  return device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
}

}  // namespace

int chartColumnCount(const QPainter& painter, const QRectF& plot) {
  return std::max(1, static_cast<int>(std::lround(plot.width() * pixelRatio(painter))));
}

void paintChartColumns(QPainter& painter, const QRectF& plot, const ChartColumns& columns, const ChartLook& look) {
  if (columns.levels.empty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const double ratio = pixelRatio(painter);
  const double column = plot.width() / static_cast<double>(columns.levels.size());
  const double pixel = 1 / ratio;
  // Levels to y, rounded to device pixels so bars and lines meet exactly.
  const auto snap = [ratio](double y) { return std::round(y * ratio) / ratio; };
  const auto yOf = [&](double level) { return plot.bottom() - plot.height() * std::clamp(level, 0.0, 100.0) / 100; };

  for (const ColumnRange& span : columns.charging) {
    const double left = plot.left() + span.first * column;
    const double right = plot.left() + (span.last + 1) * column;
    painter.fillRect(QRectF(left, plot.top(), right - left, plot.height()), look.charging);
  }
  for (const double level : {0.0, 50.0, 100.0}) {
    const double y = std::min(snap(yOf(level)), snap(plot.bottom()) - pixel);
    painter.fillRect(QRectF(plot.left(), y, plot.width(), pixel), look.grid);
  }
  // Each bar's ends blend into their pixels, which smooths the line's
  // slopes; its sides stay on pixel edges.
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double half = look.lineWidth / 2;
  // As wide as the line, so steep stretches keep its weight: whole pixels
  // centred on the column.
  const double barPixels = std::max(1.0, std::round(look.lineWidth * ratio));
  const double barLeft = std::floor((barPixels - 1) / 2) * pixel;
  for (std::size_t i = 0; i < columns.levels.size(); ++i) {
    const auto& range = columns.levels[i];
    if (!range) continue;
    const double top = yOf(range->high) - half;
    const double bottom = yOf(range->low) + half;
    const double x = plot.left() + static_cast<double>(i) * column - barLeft;
    painter.fillRect(QRectF(x, top, std::max(column, barPixels * pixel), bottom - top), look.line);
  }
  painter.restore();
}

}  // namespace voltaro
