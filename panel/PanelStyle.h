#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <string>

#include "glyphs/GlyphStyle.h"

namespace voltaro {

enum class TextStyle { body, headline, callout, subheadline, footnote, caption, caption2, title3, title2 };

// Sizes and colours of the panel for one appearance. Lengths are points;
// a point is `scale` logical pixels, scale = max(1, font pixel size ÷ 13).
struct PanelStyle {
  double scale = 1;
  Appearance appearance = Appearance::light;
  QColor primary;
  QColor secondary;

  static PanelStyle fromPalette(const QPalette& palette, const QFont& applicationFont);
  double pt(double points) const { return points * scale; }
  QFont font(TextStyle style, QFont::Weight weight = QFont::Normal, bool tabularDigits = false) const;
  GlyphAppearance glyphLook() const { return {appearance, secondary}; }
};

// Small helpers the panel's views share.
namespace panelpaint {

// A stale row or time is drawn at this opacity.
constexpr double kStaleOpacity = 0.4;

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline QString q(const std::string& text) { return QString::fromStdString(text); }
QColor withAlpha(QColor color, double alpha);
QColor linkColor(Appearance appearance);

}  // namespace panelpaint
}  // namespace voltaro
