// voltaro-probe tray-icon: a contact sheet of the tray item's pixmaps, every
// size, on a light and a dark panel, for the cases worth looking at.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tray/GlyphTrayIconRenderer.h"
#include "glyphs/SymbolSet.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbeLook.h"

namespace voltaro::probe {
namespace {

// The panel's colour as a fixed value: black on light, white on dark.
class FixedForeground final : public TrayForeground {
 public:
  // Both renderers in renderSheet take their colour from one of these; passing false for known
  // marks the colour as a guess, as on a panel whose colour can't be read.
  explicit FixedForeground(QColor color, bool known = true) : color_(std::move(color)), known_(known) {}
  QColor color() const override { return color_; }
  bool isKnown() const override { return known_; }

 private:
  QColor color_;
  bool known_;
};

// Filled by position in trayCases: the first flag after the image is drawsTitle, the second
// isGuessed. A guessed case with its title outside the pixmap must therefore spell out false,
// true.
struct TrayCase {
  const char* label;
  MenuBarImage image;
  // Drawn as for a tray that shows no title: the title in the pixmap.
  bool drawsTitle = false;
  // Drawn where the panel's colour is unknown: black, the palette's guess,
  // outlined, on both panels.
  bool isGuessed = false;
};

// Builds the image by hand from the values given, so a case can pair any glyph, level, state and
// tint. Nothing here checks that they agree; the label in trayCases has to match what is passed.
MenuBarImage imageOf(MenuBarGlyph glyph, std::int64_t level, ChargeState state, MenuBarTint tint, bool bolt,
                     std::string title = "") {
  MenuBarImage image;
  image.glyph = glyph;
  image.reading = BatteryReading{level, state, 0};
  image.tint = tint;
  image.showsBolt = bolt;
  // Derived from the tint so the two can't disagree: an untinted image is a template, while red,
  // green or yellow makes it a coloured one.
  image.isTemplate = tint == MenuBarTint::none;
  image.title = std::move(title);
  return image;
}

// The order here is the order of the rows on the sheet, and the sheet's height follows from the
// number of cases, so a new case needs no other change.
std::vector<TrayCase> trayCases() {
  using G = MenuBarGlyph;
  using S = ChargeState;
  using T = MenuBarTint;
  // Only the description is set; the glyph, reading and tint stay at the defaults of MenuBarImage.
  // The same image serves the known and the guessed plug row.
  MenuBarImage plug;
  plug.accessibilityDescription = "Power adapter";
  return {
      {"no reading: plug", plug},
      {"5% on battery: red", imageOf(G::batteryIcon, 5, S::onBattery, T::red, false)},
      {"50% on battery: template", imageOf(G::batteryIcon, 50, S::onBattery, T::none, false)},
      {"10% charging: green, bolt", imageOf(G::batteryIcon, 10, S::charging, T::green, true)},
      {"60% Low Power Mode: yellow", imageOf(G::batteryIcon, 60, S::onBattery, T::yellow, false)},
      {"100% full, bolt off: green", imageOf(G::batteryIcon, 100, S::onBattery, T::green, false)},
      {"100% full, bolt on", imageOf(G::batteryIcon, 100, S::full, T::green, true)},
      {"unknown 19%: red", imageOf(G::batteryIcon, 19, S::onBattery, T::red, false)},
      {"unknown 20%: template", imageOf(G::batteryIcon, 20, S::onBattery, T::none, false)},
      {"outside 85%", imageOf(G::batteryIcon, 85, S::onBattery, T::none, false, "85%")},
      {"hidden 85%", imageOf(G::batteryIcon, 85, S::onBattery, T::none, false)},
      {"inside 85%", imageOf(G::batteryWithNumber, 85, S::onBattery, T::none, false)},
      {"inside 100% charging", imageOf(G::batteryWithNumber, 100, S::charging, T::green, true)},
      {"inside 7%: red", imageOf(G::batteryWithNumber, 7, S::onBattery, T::red, false)},
      {"no label: outside 85%", imageOf(G::batteryIcon, 85, S::onBattery, T::none, false, "85%"), true},
      {"no label: 15% red", imageOf(G::batteryIcon, 15, S::onBattery, T::red, false, "15%"), true},
      {"no label: 100% charging", imageOf(G::batteryIcon, 100, S::charging, T::green, true, "100%"), true},
      {"guessed: 60%", imageOf(G::batteryIcon, 60, S::onBattery, T::none, false), false, true},
      {"guessed, no label: 60%", imageOf(G::batteryIcon, 60, S::onBattery, T::none, false, "60%"), true, true},
      {"guessed: plug", plug, false, true},
  };
}

// Each pixel of a pixmap becomes kZoom × kZoom sheet pixels (nearest), so a
// person sees exactly what the tray gets.
constexpr int kZoom = 2;
// In logical units, before kZoom. kTitleWidth is the room at the right end of each half for a
// title drawn beside the pixmaps.
constexpr int kLabelWidth = 175, kTitleWidth = 40, kGap = 8, kRowGap = 6;

// Draws the same rows twice, on the light panel at the left and the dark one at the right, with a
// heading line above them. Needs a live QGuiApplication, since it asks for the default font and
// draws text. Returns the command's exit status: 0 when saved, 1 when the file couldn't be
// written.
int renderSheet(const std::string& path) {
  SymbolSet symbols;
  const std::vector<TrayCase> cases = trayCases();
  int sizesWidth = 0;
  // Room for the widest pixmaps, those with the title in them.
  for (int size : kTrayIconSizesInPixels) sizesWidth += size * 3 + kGap;
  // Each size is given three times its width plus a gap, so a 16-pixel size reserves 16 * 3 + 8 =
  // 56.
  const int halfWidth = kLabelWidth + sizesWidth + kTitleWidth;
  // The last size sets the height of every row, so kTrayIconSizesInPixels has to end with its
  // largest.
  const int rowHeight = kTrayIconSizesInPixels.back() + kRowGap;
  // The extra 20 is the heading line, and matches the y at which the first row starts below.
  QImage sheet(2 * halfWidth * kZoom, (static_cast<int>(cases.size()) * rowHeight + 20) * kZoom,
               QImage::Format_ARGB32_Premultiplied);
  // Makes one logical unit kZoom sheet pixels wide. A pixmap drawn into a frame of its own pixel
  // size is thereby enlarged, and without the smooth transform hint the painter repeats pixels
  // instead of blending them.
  sheet.setDevicePixelRatio(kZoom);
  QPainter painter(&sheet);
  QFont font = QGuiApplication::font();
  font.setPixelSize(10);
  painter.setFont(font);
  for (int half = 0; half < 2; ++half) {
    const bool dark = half == 1;
    const QColor panel = dark ? QColor(36, 36, 36) : QColor(236, 236, 236);
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    // Declared before its renderer, and so destroyed after it; the same goes for the guess below
    // and for the symbols above.
    FixedForeground foreground(ink);
    GlyphTrayIconRenderer known(foreground, symbols);
    // Stays black in the dark half too, where the known renderer gets white, so the sheet shows
    // how a wrong guess reads on a dark panel.
    FixedForeground guess(Qt::black, false);
    GlyphTrayIconRenderer guessed(guess, symbols);
    const int left = half * halfWidth;
    // QImage::height() counts image pixels while the painter takes logical units, hence the
    // division.
    painter.fillRect(QRect(left, 0, halfWidth, sheet.height() / kZoom), panel);
    painter.setPen(ink);
    int x = left + kLabelWidth;
    painter.drawText(QRect(left + 4, 2, kLabelWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     dark ? "dark panel" : "light panel");
    // The headings advance by the nominal size plus the gap, whereas the pixmaps below advance by
    // their real width. The numbers stand over pixmaps as wide as their size; wider ones, with the
    // title inside, move on to the right.
    for (int size : kTrayIconSizesInPixels) {
      painter.drawText(QRect(x, 2, size, 16), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(size));
      x += size + kGap;
    }
    int y = 20;
    for (const TrayCase& c : cases) {
      painter.setPen(ink);
      painter.drawText(QRect(left + 4, y, kLabelWidth - 8, rowHeight - kRowGap), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8(c.label));
      // Both renderers live through the whole half, so known and guessed cases can be mixed freely
      // in the list.
      GlyphTrayIconRenderer& renderer = c.isGuessed ? guessed : known;
      const std::vector<QImage> pixmaps = c.drawsTitle ? renderer.renderWithTitle(c.image) : renderer.render(c.image);
      x = left + kLabelWidth;
      for (const QImage& pixmap : pixmaps) {
        // Centres the pixmap in the row without its gap: one that is 10 lower than the tallest
        // size starts 5 further down.
        const QRect frame(x, y + (rowHeight - kRowGap - pixmap.height()) / 2, pixmap.width(), pixmap.height());
        // The pixmap's outline, just outside it, so the margin shows.
        painter.setPen(QColor(128, 128, 128, 90));
        // A pen one unit wide, centred half a unit out, covers the strip next to the pixmap and
        // none of its own pixels.
        painter.drawRect(QRectF(frame).adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.drawImage(frame, pixmap);
        x += pixmap.width() + kGap;
      }
      // The title goes beside the pixmaps, as a tray with labels would show it; where drawsTitle
      // is set it is already in the pixmap and would appear twice.
      if (!c.image.title.empty() && !c.drawsTitle) {
        painter.setPen(ink);
        painter.drawText(QRect(x, y, kTitleWidth, rowHeight - kRowGap), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(c.image.title));
      }
      y += rowHeight;
    }
  }
  // The painter has to let go of the sheet before it is saved.
  painter.end();
  if (!sheet.save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "voltaro-probe tray-icon: couldn't write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

constexpr const char* kUsage =
    "usage: voltaro-probe tray-icon --sheet FILE\n"
    "Draws the tray item's pixmaps at every size, on a light and a dark panel, for the\n"
    "cases worth looking at, into the PNG contact sheet FILE.\n";

// Settles the arguments before starting Qt, and holds the application object until renderSheet has
// returned, as fonts and painting depend on it.
int runTrayIcon(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--sheet") return probeUsageError("tray-icon", "expected --sheet FILE", kUsage);
  // The platform is picked while the QGuiApplication is constructed, so a later call would have no
  // effect on it.
  preferOffscreenPlatform();
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  return renderSheet(args[1]);
}

// Initialising this constant is what registers the command; its value is not read.
const bool registered = registerProbeCommand(
    {"tray-icon", "draw the tray item's pixmaps for every case to a PNG contact sheet", kUsage, runTrayIcon});

}  // namespace
}  // namespace voltaro::probe
