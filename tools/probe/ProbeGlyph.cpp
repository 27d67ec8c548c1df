// voltaro-probe glyph: draws one battery glyph, or a contact sheet of the
// cases worth looking at, into a PNG file.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glyphs/BatteryIcon.h"
#include "glyphs/BatteryWithLevel.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbeLook.h"

namespace voltaro::probe {
namespace {

constexpr double kIconFontSize = 13;  // the menu bar's
constexpr double kLevelFontSize = 18;

enum class View { icon, level, number };

// What to draw, apart from canvas colour and scale. An empty reading is a case of its own for the
// icon. An empty tint means the icon's colour rule, and an empty size means the view's natural
// size.
struct GlyphRequest {
  View view = View::icon;
  std::optional<BatteryReading> reading;
  std::optional<QColor> tint;
  bool fillIsRevealed = true;
  std::optional<QSizeF> size;
};

QColor background(Appearance appearance) {
  return appearance == Appearance::dark ? QColor(30, 30, 30) : QColor(236, 236, 236);
}

// The palette is built from fixed colours instead of the desktop's, so the same request gives the
// same colours on any machine. Placeholder text is the text colour made translucent: alpha 140 of
// 255, about 55%, on dark and 128, about half, on light.
GlyphAppearance lookFor(Appearance appearance) {
  const bool dark = appearance == Appearance::dark;
  QPalette palette(dark ? QColor(Qt::white) : QColor(Qt::black), background(appearance));
  palette.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128));
  return GlyphAppearance::fromPalette(palette);
}

// The number views need a tint; without one they use the icon's colour rule.
QColor tintFor(const GlyphRequest& request, const GlyphAppearance& look) {
  if (request.tint) return *request.tint;
  return BatteryIcon{request.reading, std::nullopt}.color(look);
}

// The icon and the level view are sized by their font size alone. The number view has to be
// measured with its reading, because the level and the bolt are part of it; its colour is left
// invalid since nothing is painted here.
QSizeF naturalSize(const GlyphRequest& request) {
  switch (request.view) {
    case View::icon: return BatteryIcon::layoutSize(kIconFontSize);
    case View::level: return BatteryWithLevel::layoutSize(kLevelFontSize);
    case View::number: {
      const BatteryReading reading = request.reading.value_or(BatteryReading{});
      return BatteryWithNumber{reading, QColor(), showsChargingBolt(reading.state)}.layoutSize();
    }
  }
  return {};
}

// The icon and the level view are given the whole frame, so --size stretches or shrinks what they
// have to paint in. The number view keeps its own size and is only placed in the frame.
void drawGlyph(QPainter& painter, const GlyphRequest& request, const QRectF& frame, const GlyphAppearance& look) {
  const BatteryReading reading = request.reading.value_or(BatteryReading{});
  switch (request.view) {
    case View::icon:
      // This passes the optional reading, not the fallback above, so that the icon can tell a
      // missing reading from a default one.
      BatteryIcon{request.reading, request.tint, request.fillIsRevealed}.paint(painter, frame, look);
      break;
    case View::level:
      BatteryWithLevel{reading.level, tintFor(request, look), 10}.paint(painter, frame);
      break;
    case View::number: {
      const BatteryWithNumber glyph{reading, tintFor(request, look), showsChargingBolt(reading.state)};
      const QSizeF size = glyph.layoutSize();
      // paint() takes a top left corner here, so half the glyph's size is taken off the centre. In
      // a 64 by 26 frame, a 40 by 12 glyph starts at (12, 7).
      glyph.paint(painter, frame.center() - QPointF(size.width() / 2, size.height() / 2));
      break;
    }
  }
}

QImage newImage(const QSizeF& points, double scale, const QColor& fill) {
  // Rounding up keeps a fractional last row or column inside the image: 12.3 points at scale 2 are
  // 24.6 pixels, so 25 are allocated.
  QImage image(static_cast<int>(std::ceil(points.width() * scale)), static_cast<int>(std::ceil(points.height() * scale)),
               QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, painters on this image work in points and the drawing code needs no scale
  // of its own.
  image.setDevicePixelRatio(scale);
  // A new QImage holds uninitialised memory, so it is filled even when the colour is transparent.
  image.fill(fill);
  return image;
}

bool save(const QImage& image, const std::string& path) {
  if (image.save(QString::fromStdString(path), "PNG")) return true;
  std::fprintf(stderr, "voltaro-probe glyph: couldn't write %s\n", path.c_str());
  return false;
}

// One column of the sheet. With iconOnly set, the level and number rows leave the cell blank.
struct SheetCase {
  const char* label;
  std::optional<BatteryReading> reading;
  bool fillIsRevealed = true;
  bool iconOnly = false;
};

std::vector<SheetCase> sheetCases() {
  // Levels are passed through as given, so the sheet also shows how the glyphs treat 150 and -5,
  // which lie outside 0 to 100. The last two cases are icon only: the other views cannot go
  // without a reading and are not told whether the fill is revealed.
  const auto r = [](std::int64_t level, ChargeState state) { return BatteryReading{level, state, 0}; };
  return {{"0", r(0, ChargeState::onBattery)},
          {"0 charging", r(0, ChargeState::charging)},
          {"20", r(20, ChargeState::onBattery)},
          {"21", r(21, ChargeState::onBattery)},
          {"30 charging", r(30, ChargeState::charging)},
          {"95 charging", r(95, ChargeState::charging)},
          {"100", r(100, ChargeState::onBattery)},
          {"150", r(150, ChargeState::onBattery)},
          {"-5", r(-5, ChargeState::onBattery)},
          {"no reading", std::nullopt, true, true},
          {"60 full, hidden", r(60, ChargeState::full), false, true}};
}

// Rows: the three views in light, then in dark; columns: the cases, each
// labelled underneath.
int renderSheet(const std::string& path, double scale) {
  const std::vector<SheetCase> cases = sheetCases();
  const std::pair<View, const char*> views[] = {{View::icon, "icon"}, {View::level, "level"}, {View::number, "number"}};
  constexpr double kCellWidth = 64, kGlyphHeight = 26, kLabelHeight = 12, kRowHead = 44;
  const double rowHeight = kGlyphHeight + kLabelHeight;
  // Two appearances of three views make six rows. With the eleven cases above, the sheet is 44 +
  // 64 * 11 = 748 points wide and 6 * 38 = 228 high, or 1496 by 456 pixels at scale 2.
  const QSizeF sheet(kRowHead + kCellWidth * static_cast<double>(cases.size()), 2 * 3 * rowHeight);
  QImage image = newImage(sheet, scale, Qt::white);
  QPainter painter(&image);
  QFont labelFont = QGuiApplication::font();
  labelFont.setPixelSize(8);
  painter.setFont(labelFont);
  double y = 0;
  for (Appearance appearance : {Appearance::light, Appearance::dark}) {
    const GlyphAppearance look = lookFor(appearance);
    // One fill covers the three rows of this appearance, 114 points, before anything is drawn on
    // them.
    painter.fillRect(QRectF(0, y, sheet.width(), 3 * rowHeight), background(appearance));
    const QColor ink = appearance == Appearance::dark ? QColor(220, 220, 220) : QColor(40, 40, 40);
    for (const auto& [view, viewName] : views) {
      painter.setPen(ink);
      painter.drawText(QRectF(4, y, kRowHead - 4, kGlyphHeight), Qt::AlignVCenter | Qt::AlignLeft,
                       QString("%1\n%2").arg(viewName, appearance == Appearance::dark ? "dark" : "light"));
      double x = kRowHead;
      for (const SheetCase& c : cases) {
        if (!c.iconOnly || view == View::icon) {
          GlyphRequest request{view, c.reading, std::nullopt, c.fillIsRevealed, std::nullopt};
          const QSizeF size = naturalSize(request);
          // The glyph is centred in its cell, above the label strip: one 30 points wide starts 17
          // points into the 64.
          const QRectF frame(QPointF(x + (kCellWidth - size.width()) / 2, y + (kGlyphHeight - size.height()) / 2), size);
          drawGlyph(painter, request, frame, look);
          // Painting the glyph may have changed the pen, so the label's ink is set again.
          painter.setPen(ink);
          painter.drawText(QRectF(x, y + kGlyphHeight, kCellWidth, kLabelHeight), Qt::AlignHCenter | Qt::AlignTop,
                           QString::fromUtf8(c.label));
        }
        // The step is taken for blank cells too, otherwise later cases would slip out of their
        // columns.
        x += kCellWidth;
      }
      y += rowHeight;
    }
  }
  // The painter has to let go of the image before it is saved.
  painter.end();
  return save(image, path) ? 0 : 1;
}

constexpr const char* kUsage =
    "usage: voltaro-probe glyph [--view icon|level|number] [--level N] [--state STATE]\n"
    "         [--tint #RRGGBB] [--size WxH] [--scale N] [--appearance light|dark]\n"
    "         [--background transparent|light|dark] --out FILE\n"
    "       voltaro-probe glyph --sheet FILE [--scale N]\n"
    "STATE: unknown, onBattery, charging, full, pluggedIn. Sizes are in points;\n"
    "without --level the icon has no reading. The background is the appearance's\n"
    "unless given; transparent shows exactly the pixels the tray gets.\n";

int usage(const std::string& problem) { return probeUsageError("glyph", problem, kUsage); }

// Names match exactly, including case: "onBattery" is found, "onbattery" is not.
std::optional<ChargeState> parseState(const std::string& text) {
  static const std::map<std::string, ChargeState> kStates = {
      {"unknown", ChargeState::unknown}, {"onBattery", ChargeState::onBattery}, {"charging", ChargeState::charging},
      {"full", ChargeState::full}, {"pluggedIn", ChargeState::pluggedIn}};
  const auto found = kStates.find(text);
  return found == kStates.end() ? std::nullopt : std::optional(found->second);
}

int runGlyph(const std::vector<std::string>& args) {
  // Qt picks its platform while the application object is constructed, so the preference has to be
  // set before that.
  preferOffscreenPlatform();
  // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, hence the
  // statics. Qt sees only the program name, never the probe's own options.
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  GlyphRequest request;
  std::optional<std::int64_t> level;
  // State and level are kept apart until the loop is over, so --state and --level may come in
  // either order.
  ChargeState state = ChargeState::onBattery;
  Appearance appearance = Appearance::light;
  std::optional<QColor> fill;
  double scale = 2;
  std::string out, sheet;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Each option takes a value, so arguments are read in pairs. This check comes before the name
    // is looked at, so a lone unknown option is also reported as needing a value.
    if (i + 1 >= args.size()) return usage(flag + " needs a value");
    const std::string value = args[++i];
    try {
      if (flag == "--view") {
        if (value == "icon") request.view = View::icon;
        else if (value == "level") request.view = View::level;
        else if (value == "number") request.view = View::number;
        else
          return usage("--view must be icon, level or number");
      } else if (flag == "--level") {
        level = std::stoll(value);
      } else if (flag == "--state") {
        const auto parsed = parseState(value);
        if (!parsed) return usage("--state must be a charge state");
        state = *parsed;
      } else if (flag == "--tint") {
        // QColor reads colour names such as "red" as well as #RRGGBB.
        const QColor tint(QString::fromStdString(value));
        if (!tint.isValid()) return usage("--tint must be a colour such as #RRGGBB");
        request.tint = tint;
      } else if (flag == "--size") {
        const size_t x = value.find('x');
        if (x == std::string::npos) return usage("--size must be WxH");
        // For "32x16" the split at the first x gives 32 and 16.
        request.size = QSizeF(std::stod(value.substr(0, x)), std::stod(value.substr(x + 1)));
        // The test is written as a negation so that NaN, which std::stod accepts, fails it too;
        // "width <= 0" would let it through.
        if (!(request.size->width() > 0 && request.size->height() > 0)) return usage("--size must be positive");
      } else if (flag == "--scale") {
        scale = std::stod(value);
        if (!(scale > 0 && scale <= 16)) return usage("--scale must be above 0 and at most 16");
      } else if (flag == "--appearance") {
        if (value == "light") appearance = Appearance::light;
        else if (value == "dark") appearance = Appearance::dark;
        else return usage("--appearance must be light or dark");
      } else if (flag == "--background") {
        if (value == "transparent") fill = QColor(Qt::transparent);
        else if (value == "light") fill = background(Appearance::light);
        else if (value == "dark") fill = background(Appearance::dark);
        else return usage("--background must be transparent, light or dark");
      } else if (flag == "--out") {
        out = value;
      } else if (flag == "--sheet") {
        sheet = value;
      } else {
        return usage("unknown option " + flag);
      }
    } catch (const std::exception&) {
      // std::stoll and std::stod throw when the text does not start with a number or the number is
      // out of range. Both end here as a usage error.
      return usage(flag + " must be a number");
    }
  }
  // A sheet takes precedence over --out and uses only the scale; the other options are still
  // checked above.
  if (!sheet.empty()) return renderSheet(sheet, scale);
  if (out.empty()) return usage("--out or --sheet is required");
  // The state counts only together with a reading, so an icon without --level ignores --state.
  if (level) request.reading = BatteryReading{*level, state, 0};
  // The level and number views cannot be drawn without a reading, so they fall back to 100 in the
  // requested state.
  if (!request.reading && request.view != View::icon) request.reading = BatteryReading{100, state, 0};

  const QSizeF size = request.size.value_or(naturalSize(request));
  QImage image = newImage(size, scale, fill.value_or(background(appearance)));
  QPainter painter(&image);
  drawGlyph(painter, request, QRectF(QPointF(0, 0), size), lookFor(appearance));
  painter.end();
  return save(image, out) ? 0 : 1;
}

const bool registered = registerProbeCommand(
    {"glyph", "render a battery glyph (or a contact sheet of them) to a PNG file", kUsage, runGlyph});

}  // namespace
}  // namespace voltaro::probe
