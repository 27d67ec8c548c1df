/*
 * Measures and draws the widget's text and symbols with Qt. Each font weight has one cached font
 * and one set of metrics at a reference pixel size, and a factor from unit() brings them to the
 * wanted point size. Measuring and drawing go through the same caches, so a box sized with
 * QtTextMeasure suits the text that drawTextLine puts in it. The caches are function statics
 * filled on first use without a lock, which ties these calls to one thread.
 */
#include "widget/WidgetPainter.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <algorithm>
#include <cctype>
#include <map>

#include "glyphs/SymbolSet.h"

namespace voltaro {
namespace {

// Fonts are built at this size and unit() divides by it again: 13 points give a factor of 0.13.
constexpr int kReferencePixelSize = 100;

QFont::Weight qtWeight(FontWeight weight) {
  switch (weight) {
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
  }
  return QFont::Normal;
}

QFont referenceFont(const WidgetFont& font) {
  QFont qfont = QGuiApplication::font();
  qfont.setPixelSize(kReferencePixelSize);
  qfont.setWeight(qtWeight(font.weight));
  // Hinting would fit the outlines to the pixel grid of one size, while these metrics are reused
  // at every scale.
  qfont.setHintingPreference(QFont::PreferNoHinting);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  qfont.setFeature(QFont::Tag("tnum"), 1);  // digits of one width
#endif
  return qfont;
}

// The reference fonts and their metrics, made once per weight.
const QFont& cachedFont(FontWeight weight) {
  static std::map<FontWeight, QFont> cache;
  auto found = cache.find(weight);
  // The point size 1 is a filler, as referenceFont reads only the weight. The application font is
  // read here once per weight, so it has to be set before the first text is measured.
  if (found == cache.end()) found = cache.emplace(weight, referenceFont({1, weight})).first;
  return found->second;
}

const QFontMetricsF& metrics(FontWeight weight) {
  static std::map<FontWeight, QFontMetricsF> cache;
  auto found = cache.find(weight);
  // Inserting into a std::map leaves its other elements in place, so references handed out earlier
  // stay valid.
  if (found == cache.end()) found = cache.emplace(weight, QFontMetricsF(cachedFont(weight))).first;
  return found->second;
}

double unit(const WidgetFont& font) { return font.pointSize / kReferencePixelSize; }

}  // namespace

double QtTextMeasure::width(std::string_view text, const WidgetFont& font) const {
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return metrics(font.weight).horizontalAdvance(qtext) * unit(font);
}

double QtTextMeasure::lineHeight(const WidgetFont& font) const {
  const QFontMetricsF& m = metrics(font.weight);
  // Leading is left out, so lines stacked by this height follow each other without an extra gap.
  return (m.ascent() + m.descent()) * unit(font);
}

double QtTextMeasure::ascent(const WidgetFont& font) const { return metrics(font.weight).ascent() * unit(font); }

WidgetColors WidgetColors::forAppearance(Appearance appearance) {
  const bool dark = appearance == Appearance::dark;
  WidgetColors colors;
  colors.secondary = dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
  // Needs colors.secondary, so it comes after that assignment.
  colors.look = GlyphAppearance{appearance, colors.secondary};
  colors.label = primaryLabelColor(appearance);
  colors.red = systemRed(appearance);
  colors.divider = dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30);
  colors.background = dark ? QColor(36, 36, 38) : QColor(246, 246, 248);
  return colors;
}

QColor WidgetColors::resolve(ColorRole role) const {
  switch (role) {
    case ColorRole::secondary: return secondary;
    case ColorRole::label: return label;
    case ColorRole::red: return red;
  }
  return label;
}

double drawTextLine(QPainter& painter, const std::string& text, const WidgetFont& font, const QRectF& box,
                    Qt::Alignment alignment, const QColor& color, double minimumScale) {
  if (text.empty() || box.width() <= 0) return 0;
  const QtTextMeasure measure;
  const double natural = measure.width(text, font);
  // A text 120 wide in a box of 90 is drawn at 0.75. One of 200 would need 0.45, stops at a
  // minimum of 0.7, is still 140 wide and gets cut below.
  double scale = natural > box.width() ? std::max(minimumScale, box.width() / natural) : 1.0;
  const QFontMetricsF& m = metrics(font.weight);
  QString qtext = QString::fromStdString(text);
  const double k = unit(font) * scale;
  // The metrics count in reference pixels, so the box width is divided by k: at k = 0.1 a box of
  // 90 allows 900.
  if (natural * scale > box.width()) qtext = m.elidedText(qtext, Qt::ElideRight, box.width() / k);
  const double drawnWidth = m.horizontalAdvance(qtext) * k;
  const double height = (m.ascent() + m.descent()) * k;
  double x = box.left();
  // Left and top are the defaults. The tests run in turn, so right wins over centre and bottom
  // over vertical centre.
  if (alignment & Qt::AlignHCenter) x = box.center().x() - drawnWidth / 2;
  if (alignment & Qt::AlignRight) x = box.right() - drawnWidth;
  double y = box.top();
  if (alignment & Qt::AlignVCenter) y = box.center().y() - height / 2;
  if (alignment & Qt::AlignBottom) y = box.bottom() - height;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(x, y);
  painter.scale(k, k);
  painter.setFont(cachedFont(font.weight));
  painter.setPen(color);
  // drawText places the baseline; moving down by the ascent puts the top of the line at y.
  painter.drawText(QPointF(0, m.ascent()), qtext);
  painter.restore();
  return drawnWidth;
}

void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color) {
  // One set per process, drawn on the main thread only, like every view here.
  static SymbolSet symbols;
  const double s = std::min(box.width(), box.height());
  const QPointF c = box.center();
  if (SymbolSet::has(name)) {
    symbols.paint(painter, name, QRectF(c.x() - s / 2, c.y() - s / 2, s, s), color);
    return;
  }
  // A name the set doesn't have: a ring with its initial.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // The ring stays inside the square with its stroke: for s = 12 the radius is 5.04 and half the
  // pen 0.54, together 5.58 of 6.
  painter.drawEllipse(QRectF(c.x() - s * 0.42, c.y() - s * 0.42, s * 0.84, s * 0.84));
  QChar initial = name.empty() ? QChar('?') : QChar(static_cast<char16_t>(std::toupper(name.front())));
  QFont font = QGuiApplication::font();
  font.setPixelSize(kReferencePixelSize);
  font.setBold(true);
  painter.translate(c);
  painter.scale(s * 0.5 / kReferencePixelSize, s * 0.5 / kReferencePixelSize);
  painter.setFont(font);
  // The rectangle is centred on the translated origin and twice the font's pixel size each way,
  // which leaves the letter room around it.
  painter.drawText(QRectF(-kReferencePixelSize, -kReferencePixelSize, 2 * kReferencePixelSize, 2 * kReferencePixelSize),
                   Qt::AlignCenter, QString(initial));
  painter.restore();
}

}  // namespace voltaro
