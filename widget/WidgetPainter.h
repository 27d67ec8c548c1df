#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>
#include <string_view>

#include "glyphs/GlyphStyle.h"
#include "widget/WidgetLayout.h"

namespace voltaro {

// Text measured and drawn at any fractional size: outlines of the application
// font at a reference pixel size, scaled, so the widget looks the same on any
// device resolution.
class QtTextMeasure final : public TextMeasure {
 public:
  double width(std::string_view text, const WidgetFont& font) const override;
  double lineHeight(const WidgetFont& font) const override;
  double ascent(const WidgetFont& font) const;
};

// The resolved colours of one appearance.
struct WidgetColors {
  GlyphAppearance look;
  QColor label;
  QColor secondary;
  QColor red;
  QColor divider;
  QColor background;

  static WidgetColors forAppearance(Appearance appearance);
  QColor resolve(ColorRole role) const;
};

// Draws one line of text in `box`: shrunk down to `minimumScale` of its size
// when too wide, then cut with an ellipsis. Returns the drawn width.
double drawTextLine(QPainter& painter, const std::string& text, const WidgetFont& font, const QRectF& box,
                    Qt::Alignment alignment, const QColor& color, double minimumScale = kMinimumTextScale);

// A named symbol of our set (device and accessory symbol names), drawn to fit
// `box` in `color`; a name the set lacks gets a ring with its initial.
void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color);

}  // namespace voltaro
