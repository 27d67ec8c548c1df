/*
 * Turns the palette and application font into the panel's colours and one scale, then derives text
 * sizes from that scale. fromPalette fills a style once and font multiplies its base sizes by the
 * stored scale, so a style left at the default scale of 1 gives the base sizes. The panelpaint
 * helpers adjust colours and keep no state.
 */
#include "panel/PanelStyle.h"

#include <cmath>

namespace voltaro {

PanelStyle PanelStyle::fromPalette(const QPalette& palette, const QFont& applicationFont) {
  PanelStyle style;
  const GlyphAppearance look = GlyphAppearance::fromPalette(palette);
  style.appearance = look.appearance;
  style.secondary = look.secondaryLabel;
  style.primary = primaryLabelColor(look.appearance);
  double pixelSize = applicationFont.pixelSize();
  // QFont reports -1 as the pixel size when its size was set in points, so the points are
  // converted at 96 dpi: 12 pt gives 16 px and a scale of 16 / 13, about 1.23.
  if (pixelSize <= 0) pixelSize = applicationFont.pointSizeF() * 96.0 / 72.0;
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
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(metrics.size * scale))));
  // Normal means the style's own weight, so a headline stays DemiBold by default.
  f.setWeight(weight == QFont::Normal ? metrics.weight : weight);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  if (tabularDigits) f.setFeature(QFont::Tag("tnum"), 1);
#else
  (void)tabularDigits;  // older Qt cannot choose the digits
#endif
  return f;
}

namespace panelpaint {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(clamp01(color.alphaF() * alpha)));
  return color;
}

QColor linkColor(Appearance appearance) {
  return appearance == Appearance::dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

}  // namespace panelpaint
}  // namespace voltaro
