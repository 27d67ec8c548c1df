/*
 * Paints one entry at one of three fixed sizes and returns the areas and labels for accessibility.
 * paintWidget scales the painter, fills the rounded background and hands a shared Canvas to the
 * painter of the chosen size, which works in unscaled units and appends a cell for each device or
 * accessory it draws. Which text, font or list length to use is asked of the layout functions; the
 * positions are worked out here. The cells are scaled last, once all painting is done.
 */
#include "widget/WidgetViews.h"

#include <QFontInfo>
#include <QPainterPath>
#include <algorithm>

#include "glyphs/BatteryIcon.h"
#include "model/DeviceNames.h"

namespace voltaro {
namespace {

// Taken off each side, this leaves 138 by 138 for the small content, 332 by 138 for the medium and
// 332 by 350 for the large.
constexpr double kPadding = 16;
constexpr double kCornerRadius = 22;
constexpr int kTranslucentAlpha = 225;
constexpr double kBaseFontPixels = 13;

// What every part of one painting shares.
struct Canvas {
  // The members up to cells are references or plain values borrowed from paintWidget, so a Canvas
  // must not outlive that call.
  QPainter& painter;
  const WidgetColors& colors;
  AbsoluteTime now;
  std::vector<AccessibleCell>& cells;
  QtTextMeasure measure;

  double lh(const WidgetFont& font) const { return measure.lineHeight(font); }
  // The same size stripWidth and largeRowHeight count for a symbol; if the two drift apart, strips
  // are no longer centred and list rows no longer match their measured height.
  double symbolSize(const WidgetFont& font) const { return font.pointSize * kSymbolWidthPerPoint; }

  void symbol(std::string_view name, const QPointF& centre, const WidgetFont& font, const QColor& color) {
    const double size = symbolSize(font);
    drawSymbol(painter, name, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), color);
  }
  // The callers take pointSize as the icon's height when they place it, and batteryWidth as its
  // width.
  void battery(const std::optional<BatteryReading>& reading, const QPointF& topLeft, double pointSize) {
    BatteryIcon{reading, std::nullopt}.paint(painter, QRectF(topLeft, BatteryIcon::layoutSize(pointSize)), colors.look);
  }
  double batteryWidth(double pointSize) const { return BatteryIcon::layoutSize(pointSize).width(); }
  double text(const std::string& line, const WidgetFont& font, const QRectF& box, Qt::Alignment alignment,
              const QColor& color) {
    return drawTextLine(painter, line, font, box, alignment, color);
  }
  // The wording is chosen for the box at full size, and the text call may still shrink it.
  // Vertical centring is added here, so callers pass the horizontal alignment only.
  void age(const std::optional<BatteryReading>& reading, AgeLength length, const QRectF& box, Qt::Alignment alignment) {
    const TextChoice choice = chooseAgeText(reading, now, length, box.width(), measure);
    text(choice.text, choice.font, box, alignment | Qt::AlignVCenter, colors.secondary);
  }
  // The factor multiplies the opacity already set, so nested fades add up: 0.5 within 0.5 draws at
  // 0.25. The callback runs before this returns, which is why callers can capture locals by
  // reference and move x or y inside it.
  void withOpacity(double opacity, const std::function<void()>& draw) {
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    draw();
    painter.restore();
  }
};

// None for a kind without a reading; the painters then show a dash at full opacity and a "No
// reading" text.
std::optional<BatteryReading> readingOf(const BatteryEntry& entry, DeviceKind kind) {
  const auto found = entry.readings.find(kind);
  if (found == entry.readings.end()) return std::nullopt;
  return found->second;
}

// One line of accessories, centred in `box`.
void paintStrip(Canvas& canvas, const StripChoice& strip, const QRectF& box, std::string_view computerName) {
  // From here x must advance exactly as stripWidth counts: 12 + 3 for the symbol, the name and 3
  // when names are shown, then the percentage, with 10 between items. Otherwise the strip would
  // sit off centre.
  double x = box.center().x() - stripWidth(strip, canvas.measure) / 2;
  const double symbol = canvas.symbolSize(kStripFont);
  for (const ConnectedAccessory& item : strip.items) {
    const double start = x;
    const std::optional<BatteryReading> level = accessoryReading(item);
    // The callback also moves x, so after it x is the item's right edge.
    canvas.withOpacity(staleOpacity(level, canvas.now), [&] {
      canvas.symbol(accessorySymbol(item), QPointF(x + symbol / 2, box.center().y()),
                    kStripFont, canvas.colors.secondary);
      x += symbol + kStripInnerSpacing;
      if (strip.showsNames) {
        const double width = canvas.measure.width(item.accessory.name, kStripFont);
        canvas.text(item.accessory.name, kStripFont, QRectF(x, box.top(), width, box.height()), Qt::AlignVCenter,
                    canvas.colors.label);
        x += width + kStripInnerSpacing;
      }
      const std::string percent = percentText(level);
      const double width = canvas.measure.width(percent, kStripFont);
      canvas.text(percent, kStripFont, QRectF(x, box.top(), width, box.height()), Qt::AlignVCenter,
                  canvas.colors.resolve(accessoryLevelColor(item)));
      x += width;
    });
    // Added before the item spacing, so the cell covers the item and not the gap after it.
    canvas.cells.push_back(
        {QRectF(start, box.top(), x - start, box.height()), accessoryLabel(item, computerName, canvas.now)});
    // Added after the last item too, which puts the "+N" at the distance stripWidth allows for.
    x += kStripItemSpacing;
  }
  if (strip.leftOut > 0) {
    const std::string plus = plusText(strip.leftOut);
    canvas.text(plus, kStripFont, QRectF(x, box.top(), canvas.measure.width(plus, kStripFont), box.height()),
                Qt::AlignVCenter, canvas.colors.secondary);
  }
}

// The strip at the bottom of `content`; returns the height it took.
double paintBottomStrip(Canvas& canvas, const BatteryEntry& entry, std::size_t limit, bool showsNames,
                        const QRectF& content) {
  const std::optional<StripChoice> strip = chooseStrip(entry.accessories, limit, showsNames, content.width(), canvas.measure);
  // Without accessories nothing is drawn and the caller keeps the full height.
  if (!strip) return 0;
  const double height = canvas.lh(kStripFont);
  paintStrip(canvas, *strip, QRectF(content.left(), content.bottom() - height, content.width(), height),
             entry.computerName);
  return height;
}

void paintSmallRows(Canvas& canvas, const BatteryEntry& entry, const QRectF& area) {
  // Divides by the number of devices, so the list must not be empty; paintSmall returns before
  // this if it is. Three devices in the full 138 get rows of 46.
  const double rowHeight = area.height() / static_cast<double>(entry.devices.size());
  const double blockHeight = canvas.lh(fonts::headline) + canvas.lh(fonts::caption2);
  const double battery = canvas.batteryWidth(fonts::footnote.pointSize);
  for (std::size_t i = 0; i < entry.devices.size(); ++i) {
    const DeviceKind kind = entry.devices[i];
    const std::optional<BatteryReading> reading = readingOf(entry, kind);
    const QRectF row(area.left(), area.top() + static_cast<double>(i) * rowHeight, area.width(), rowHeight);
    canvas.symbol(symbolName(kind), QPointF(row.left() + 11, row.center().y()), fonts::subheadline,
                  canvas.colors.secondary);
    // The symbol is centred in a column 22 wide, followed by a gap of 6, so texts start at 28 in
    // each row whatever the symbol.
    const double x = row.left() + 22 + 6;
    const double top = row.center().y() - blockHeight / 2;
    const double headline = canvas.lh(fonts::headline);
    // Only the percentage and the battery fade when stale; the symbol and the age below keep their
    // full strength.
    canvas.withOpacity(staleOpacity(reading, canvas.now), [&] {
      canvas.text(percentText(reading), fonts::headline, QRectF(x, top, row.right() - x - battery - 4, headline),
                  Qt::AlignLeft | Qt::AlignVCenter, canvas.colors.label);
      canvas.battery(reading, QPointF(row.right() - battery, top + (headline - fonts::footnote.pointSize) / 2),
                     fonts::footnote.pointSize);
    });
    canvas.age(reading, AgeLength::normal, QRectF(x, top + headline, row.right() - x, canvas.lh(fonts::caption2)),
               Qt::AlignLeft);
    canvas.cells.push_back({row, deviceLabel(kind, entry.computerName, reading, canvas.now)});
  }
}

void paintSmallGrid(Canvas& canvas, const BatteryEntry& entry, const QRectF& area) {
  constexpr double kColumnSpacing = 10, kRowSpacing = 4;
  // Without a strip the cells are (138 - 10) / 2 = 64 wide and (138 - 4) / 2 = 67 high. One form
  // is chosen for all cells, since they share one height.
  const double cellWidth = (area.width() - kColumnSpacing) / 2;
  const double cellHeight = (area.height() - kRowSpacing) / 2;
  const SmallCellForm form = chooseSmallCellForm(cellHeight, canvas.measure);
  const double contentHeight = smallCellHeight(form, canvas.measure);
  // A fifth device gets neither a drawing nor an accessible cell.
  for (std::size_t i = 0; i < std::min<std::size_t>(4, entry.devices.size()); ++i) {
    const DeviceKind kind = entry.devices[i];
    const std::optional<BatteryReading> reading = readingOf(entry, kind);
    // Cells fill row by row: index 1 is top right, index 2 bottom left.
    const QRectF cell(area.left() + static_cast<double>(i % 2) * (cellWidth + kColumnSpacing),
                      area.top() + static_cast<double>(i / 2) * (cellHeight + kRowSpacing), cellWidth, cellHeight);
    const double x = cell.left();
    // Centres the block by the height smallCellHeight gives, so the steps added to y below have to
    // sum to that same height.
    double y = cell.center().y() - contentHeight / 2;
    // Unlike in the rows, the whole cell fades here, symbol and age included.
    canvas.withOpacity(staleOpacity(reading, canvas.now), [&] {
      if (form == SmallCellForm::roomy) {
        const double top = std::max(canvas.lh(fonts::caption), fonts::caption.pointSize);
        const double symbol = canvas.symbolSize(fonts::caption);
        canvas.symbol(symbolName(kind), QPointF(x + symbol / 2, y + top / 2), fonts::caption, canvas.colors.secondary);
        canvas.battery(reading, QPointF(x + symbol + 4, y + (top - fonts::caption.pointSize) / 2),
                       fonts::caption.pointSize);
        y += top + 1;
        canvas.text(percentText(reading), fonts::headline, QRectF(x, y, cell.width(), canvas.lh(fonts::headline)),
                    Qt::AlignLeft, canvas.colors.label);
        y += canvas.lh(fonts::headline) + 1;
      } else {
        const WidgetFont percentFont = fonts::weighted(fonts::footnote, FontWeight::semibold);
        // The 0.8 here and in the two symbol sizes below is the factor smallCellHeight uses for
        // the compact form. It makes the symbol 10 * 1.2 * 0.8 = 9.6 wide.
        const double top = std::max(canvas.lh(fonts::caption) * 0.8, canvas.lh(percentFont));
        const double symbol = canvas.symbolSize(fonts::caption) * 0.8;
        canvas.symbol(symbolName(kind), QPointF(x + symbol / 2, y + top / 2), {fonts::caption.pointSize * 0.8},
                      canvas.colors.secondary);
        // This form has no battery icon, so the percentage takes the colour the glyph would have
        // for the reading.
        const QColor color = reading ? defaultGlyphColor(*reading, canvas.colors.look.appearance) : canvas.colors.label;
        canvas.text(percentText(reading), percentFont, QRectF(x + symbol + 3, y, cell.right() - x - symbol - 3, top),
                    Qt::AlignLeft | Qt::AlignVCenter, color);
        y += top;
      }
      canvas.age(reading, AgeLength::short_, QRectF(x, y, cell.width(), canvas.lh(fonts::caption2)), Qt::AlignLeft);
    });
    canvas.cells.push_back({cell, deviceLabel(kind, entry.computerName, reading, canvas.now)});
  }
}

void paintSmall(Canvas& canvas, const BatteryEntry& entry, const QRectF& content) {
  QRectF area = content;
  // The strip is painted first because its height decides how much room the devices get.
  area.setBottom(content.bottom() - paintBottomStrip(canvas, entry, 2, false, content));
  // The strip stays visible without devices, and the division by their number in paintSmallRows is
  // not reached.
  if (entry.devices.empty()) return;
  if (smallUsesGrid(entry.devices)) {
    paintSmallGrid(canvas, entry, area);
  } else {
    paintSmallRows(canvas, entry, area);
  }
}

void paintMedium(Canvas& canvas, const BatteryEntry& entry, const QRectF& content) {
  constexpr double kColumnSpacing = 8, kStackSpacing = 4;
  QRectF area = content;
  // Up to five accessories, with names if they fit. The 6 below separates the strip from the
  // columns, and is left out when there is no strip.
  const double strip = paintBottomStrip(canvas, entry, 5, true, content);
  if (strip > 0) area.setBottom(content.bottom() - strip - 6);
  const std::size_t count = entry.devices.size();
  if (count == 0) return;
  // Four devices get (332 - 24) / 4 = 77 each. The return above keeps count - 1 from wrapping
  // around and the division from being by zero.
  const double columnWidth = (area.width() - kColumnSpacing * static_cast<double>(count - 1)) / static_cast<double>(count);
  const WidgetFont percentFont = mediumPercentFont(count);
  const double battery = fonts::title2.pointSize;
  const double labelHeight = canvas.lh(fonts::caption);
  const double middleHeight = battery + 2 + canvas.lh(percentFont);
  const double bottomHeight = 2 * canvas.lh(fonts::caption2);
  // The height left over is split evenly above and below the middle block. With an area of 120, a
  // label of 12, a middle of 37 and a bottom of 24, the four spacings of 4 leave 31, so 15.5 each.
  // The floor of zero keeps the blocks from being pulled over each other.
  const double flexible =
      std::max(0.0, (area.height() - labelHeight - middleHeight - bottomHeight - 4 * kStackSpacing) / 2);
  for (std::size_t i = 0; i < count; ++i) {
    const DeviceKind kind = entry.devices[i];
    const std::optional<BatteryReading> reading = readingOf(entry, kind);
    const QRectF column(area.left() + static_cast<double>(i) * (columnWidth + kColumnSpacing), area.top(), columnWidth,
                        area.height());
    // The label: symbol and short name, centred together.
    const std::string name = deviceName(kind, entry.computerName);
    const double symbol = canvas.symbolSize(fonts::caption);
    // Capped at the column, so a long name loses width rather than running into the next column;
    // the text call then shrinks or cuts it.
    const double labelWidth = std::min(column.width(), symbol + 4 + canvas.measure.width(name, fonts::caption));
    const double labelLeft = column.center().x() - labelWidth / 2;
    double y = column.top();
    canvas.symbol(symbolName(kind), QPointF(labelLeft + symbol / 2, y + labelHeight / 2), fonts::caption,
                  canvas.colors.secondary);
    canvas.text(name, fonts::caption, QRectF(labelLeft + symbol + 4, y, labelWidth - symbol - 4, labelHeight),
                Qt::AlignLeft | Qt::AlignVCenter, canvas.colors.secondary);
    // One flexible gap with a spacing on either side, here and again after the middle block, which
    // makes up the four spacings counted in flexible.
    y += labelHeight + kStackSpacing + flexible + kStackSpacing;
    canvas.withOpacity(staleOpacity(reading, canvas.now), [&] {
      canvas.battery(reading, QPointF(column.center().x() - canvas.batteryWidth(battery) / 2, y), battery);
      canvas.text(percentText(reading), percentFont, QRectF(column.left(), y + battery + 2, column.width(),
                                                            canvas.lh(percentFont)),
                  Qt::AlignHCenter, canvas.colors.label);
    });
    y += middleHeight + kStackSpacing + flexible + kStackSpacing;
    // The line's height is added to y with or without a reading, so the age lines stay level
    // across the columns.
    const std::string state = reading ? std::string(text(reading->state)) : " ";
    canvas.text(state, fonts::caption2, QRectF(column.left(), y, column.width(), canvas.lh(fonts::caption2)),
                Qt::AlignHCenter, canvas.colors.secondary);
    y += canvas.lh(fonts::caption2);
    canvas.age(reading, mediumAgeLength(count), QRectF(column.left(), y, column.width(), canvas.lh(fonts::caption2)),
               Qt::AlignHCenter);
    canvas.cells.push_back({column, deviceLabel(kind, entry.computerName, reading, canvas.now)});
  }
}

void paintLarge(Canvas& canvas, const BatteryEntry& entry, const QRectF& content) {
  constexpr double kSpacing = 8, kRowSpacing = 10, kSymbolFrame = 28;
  const WidgetFont nameFont = fonts::weighted(fonts::subheadline, FontWeight::semibold);
  const WidgetFont percentFont = fonts::weighted(fonts::title3, FontWeight::bold);
  // Shared by all device rows, high enough for the tallest of the symbol, the two text lines and
  // the percentage.
  const double rowHeight = std::max({canvas.symbolSize(fonts::title3), canvas.lh(nameFont) + canvas.lh(fonts::caption2),
                                     canvas.lh(percentFont)});
  double y = content.top();
  for (DeviceKind kind : entry.devices) {
    const std::optional<BatteryReading> reading = readingOf(entry, kind);
    const QRectF row(content.left(), y, content.width(), rowHeight);
    canvas.symbol(symbolName(kind), QPointF(row.left() + kSymbolFrame / 2, row.center().y()), fonts::title3,
                  canvas.colors.secondary);
    const std::string percent = percentText(reading);
    // The row is laid out from the right: the percentage at its measured width, 6 of space, then
    // the battery. The name and age get what is left, so a wider "100%" narrows them and does not
    // overlap them.
    const double percentWidth = canvas.measure.width(percent, percentFont);
    const double battery = canvas.batteryWidth(fonts::body.pointSize);
    const double groupLeft = row.right() - percentWidth - 6 - battery;
    canvas.withOpacity(staleOpacity(reading, canvas.now), [&] {
      canvas.battery(reading, QPointF(groupLeft, row.center().y() - fonts::body.pointSize / 2), fonts::body.pointSize);
      canvas.text(percent, percentFont, QRectF(row.right() - percentWidth, row.top(), percentWidth, row.height()),
                  Qt::AlignVCenter, canvas.colors.label);
    });
    const double x = row.left() + kSymbolFrame + kRowSpacing;
    const double textWidth = groupLeft - kRowSpacing - x;
    const double top = row.center().y() - (canvas.lh(nameFont) + canvas.lh(fonts::caption2)) / 2;
    canvas.text(deviceName(kind, entry.computerName), nameFont, QRectF(x, top, textWidth, canvas.lh(nameFont)),
                Qt::AlignLeft,
                canvas.colors.label);
    // This row has the longest form of the age, with the charge state, and steps down to a smaller
    // or shorter one when textWidth is too narrow.
    canvas.age(reading, AgeLength::withState, QRectF(x, top + canvas.lh(nameFont), textWidth, canvas.lh(fonts::caption2)),
               Qt::AlignLeft);
    canvas.cells.push_back({row, deviceLabel(kind, entry.computerName, reading, canvas.now)});
    // The spacing also follows the last row, setting the divider apart from it. With no devices
    // the divider is at the top of the content.
    y += rowHeight + kSpacing;
  }
  canvas.painter.fillRect(QRectF(content.left(), y, content.width(), 1), canvas.colors.divider);
  y += 1 + kSpacing;

  // The list takes what the device rows leave. Three rows of 26 use 3 * 34 = 102, the divider and
  // its spacing 9, so 239 of the 350 remain.
  const QRectF list(content.left(), y, content.width(), content.bottom() - y);
  const ListChoice choice = chooseLargeList(entry.accessories.size(), list.height(), canvas.measure);
  // Shown is zero only when there are no accessories; hidden is then zero as well, so neither the
  // loop nor the summary line draws over this text.
  if (choice.shown == 0) {
    canvas.text(kNoAccessoriesText, fonts::caption, QRectF(list.left(), y, list.width(), canvas.lh(fonts::caption)),
                Qt::AlignHCenter, canvas.colors.secondary);
  }
  const WidgetFont levelFont = fonts::weighted(fonts::footnote, FontWeight::semibold);
  // Has to equal largeRowHeight, by which chooseLargeList judged how many rows fit.
  const double listRow = std::max({canvas.lh(fonts::footnote), canvas.lh(levelFont), canvas.symbolSize(fonts::footnote)});
  for (std::size_t i = 0; i < choice.shown; ++i) {
    // Rows follow the entry's order, not the strip's order by level, so the hidden ones are those
    // at the end of the entry's list.
    const ConnectedAccessory& item = entry.accessories[i];
    const std::optional<BatteryReading> level = accessoryReading(item);
    const QRectF row(list.left(), y, list.width(), listRow);
    // The whole accessory row fades when stale, name included, since it has no age text.
    canvas.withOpacity(staleOpacity(level, canvas.now), [&] {
      canvas.symbol(accessorySymbol(item),
                    QPointF(row.left() + kSymbolFrame / 2, row.center().y()), fonts::footnote, canvas.colors.secondary);
      const std::string percent = percentText(level);
      const double percentWidth = canvas.measure.width(percent, levelFont);
      canvas.text(percent, levelFont, QRectF(row.right() - percentWidth, row.top(), percentWidth, row.height()),
                  Qt::AlignVCenter, canvas.colors.resolve(accessoryLevelColor(item)));
      const double x = row.left() + kSymbolFrame + kRowSpacing;
      canvas.text(item.accessory.name, fonts::footnote,
                  QRectF(x, row.top(), row.right() - percentWidth - kRowSpacing - x, row.height()),
                  Qt::AlignLeft | Qt::AlignVCenter, canvas.colors.label);
    });
    canvas.cells.push_back({row, accessoryLabel(item, entry.computerName, canvas.now)});
    // Leaves y one spacing below the last row, where largeListHeight expects the summary line.
    y += listRow + kLargeListSpacing;
  }
  if (choice.hidden > 0) {
    canvas.text(moreText(choice.hidden), fonts::caption, QRectF(list.left(), y, list.width(), canvas.lh(fonts::caption)),
                Qt::AlignHCenter, canvas.colors.secondary);
  }
}

}  // namespace

// Sizes before scaling; paintWidget applies the scale to the painter and to the cells.
QSizeF widgetSize(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small: return {170, 170};
    case WidgetFamily::medium: return {364, 170};
    case WidgetFamily::large: return {364, 382};
  }
  return {170, 170};
}

// A font of 19.5 pixels gives 1.5. Fonts below 13 pixels give 1, so the widget does not get
// smaller than its base size.
double widgetScale(const QFont& applicationFont) {
  // The pixel size the font really gets on the screen, points included.
  return std::max(1.0, QFontInfo(applicationFont).pixelSize() / kBaseFontPixels);
}

std::vector<AccessibleCell> paintWidget(QPainter& painter, WidgetFamily family, const BatteryEntry& entry,
                                        const WidgetStyle& style, double scale) {
  std::vector<AccessibleCell> cells;
  // Paired with the restore below, so the render hint and the scale do not leak into the caller's
  // painter.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  const QRectF bounds(QPointF(0, 0), widgetSize(family));
  QColor background = style.colors.background;
  // Replaces the colour's own alpha with 225 of 255, so the background is about 88 percent opaque.
  if (style.isTranslucent) background.setAlpha(kTranslucentAlpha);
  QPainterPath shape;
  shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
  painter.fillPath(shape, background);

  // Ages and staleness are taken at the entry's date and not at the time of painting, so
  // repainting the same entry gives the same texts.
  Canvas canvas{painter, style.colors, entry.date, cells, {}};
  const QRectF content = bounds.adjusted(kPadding, kPadding, -kPadding, -kPadding);
  switch (family) {
    case WidgetFamily::small: paintSmall(canvas, entry, content); break;
    case WidgetFamily::medium: paintMedium(canvas, entry, content); break;
    case WidgetFamily::large: paintLarge(canvas, entry, content); break;
  }
  painter.restore();
  // The painter's scale does not reach these rectangles, so they are multiplied here. At 1.5, a
  // row at (16, 16) of 138 by 46 becomes one at (24, 24) of 207 by 69, measured from the widget's
  // top left corner.
  for (AccessibleCell& cell : cells) {
    cell.rect = QRectF(cell.rect.topLeft() * scale, cell.rect.size() * scale);
  }
  return cells;
}

}  // namespace voltaro
