#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <string>
#include <vector>

#include "widget/BatteryEntry.h"
#include "widget/WidgetPainter.h"

namespace voltaro {

// The widget's size in logical units before the scale.
QSizeF widgetSize(WidgetFamily family);
// The desktop's text scale: the application font's pixel size over 13, at least 1.
double widgetScale(const QFont& applicationFont);

// One cell as assistive technology sees it, in the painter's units.
struct AccessibleCell {
  QRectF rect;
  std::string label;
};

struct WidgetStyle {
  WidgetColors colors = WidgetColors::forAppearance(Appearance::light);
  bool isTranslucent = true;  // the background lets the desktop through a little
};

// Paints the widget for `entry` with its top left at the origin, scaled by
// `scale`, and tells where each cell went.
std::vector<AccessibleCell> paintWidget(QPainter& painter, WidgetFamily family, const BatteryEntry& entry,
                                        const WidgetStyle& style, double scale);

}  // namespace voltaro
