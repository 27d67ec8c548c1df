#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QSizeF>
#include <QString>

namespace voltaro {

// What the glyphs take from the desktop's look. Sizes are in points, which the
// glyphs treat as the painter's logical units.
enum class Appearance { light, dark };

struct GlyphAppearance {
  Appearance appearance = Appearance::light;
  QColor secondaryLabel = QColor(0, 0, 0, 128);

  // A dark window colour means the dark appearance; the secondary label
  // colour is the palette's placeholder text.
  static GlyphAppearance fromPalette(const QPalette& palette);
  bool operator==(const GlyphAppearance&) const = default;
};

// The glyph frame at a font size, standing in for the platform's battery
// symbol: as tall as the font's point size and 2.1 times as wide, the
// proportions of a desktop battery symbol. Every glyph is sized through this.
inline constexpr double kBatterySymbolAspect = 2.1;  // width / height
QSizeF batterySymbolSize(double fontPointSize);

// A filled bolt symbol at a font size and weight, drawn from our own outline
// with its frame's top left at the origin. Heavier weights thicken it.
QPainterPath boltSymbolPath(double pointSize, QFont::Weight weight);

// The colour that is black under the light appearance and white under the dark.
QColor primaryLabelColor(Appearance appearance);
QColor systemGreen(Appearance appearance);
QColor systemRed(Appearance appearance);
QColor systemYellow(Appearance appearance);

// A line of text as a path in the application font at `pointSize` (its em),
// with its natural box (advance width × ascent + descent) at the origin.
struct GlyphText {
  QPainterPath path;
  QSizeF size;
};
// Digits are tabular where the font and Qt support choosing them.
GlyphText glyphText(const QString& text, double pointSize, QFont::Weight weight);

}  // namespace voltaro
