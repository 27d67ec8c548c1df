// voltaro-probe symbols: every symbol of our set at a few sizes, on light and
// dark, labelled, in one PNG file.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>
#include <vector>

#include "glyphs/SymbolSet.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbeLook.h"

namespace voltaro::probe {
namespace {

constexpr const char* kUsage =
    "usage: voltaro-probe symbols --out FILE\n"
    "Draws every symbol of the set at 16, 24 and 48 pixels, on light and dark, into the PNG FILE.\n";

// Checks the arguments first, so a usage mistake returns before Qt starts. It then lays the names
// out four to a row, twice side by side: the light half on the left, the dark half on the right.
// Returns 0 once the PNG is written and 1 if saving fails.
int runSymbols(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0] != "--out") return probeUsageError("symbols", "expected --out FILE", kUsage);
  // Must come before the QGuiApplication, whose constructor reads QT_QPA_PLATFORM.
  preferOffscreenPlatform();
  // QGuiApplication keeps a reference to argc and uses argv for its whole life, so all three are
  // static.
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  SymbolSet symbols;
  const auto& names = SymbolSet::names();
  constexpr int kSizes[] = {16, 24, 48};
  constexpr int kCell = 180, kRow = 64, kScale = 2;
  const int columns = 4;
  // Rounds up so a partly filled last row still gets its space: 9 names in 4 columns give (9 + 3)
  // / 4 = 3 rows.
  const int rows = static_cast<int>((names.size() + columns - 1) / columns);
  QImage image(columns * kCell * 2 * kScale, rows * kRow * kScale, QImage::Format_ARGB32_Premultiplied);
  // From here the painter works in logical units, with kScale image pixels to each, which is why
  // only the image's size is multiplied by kScale.
  image.setDevicePixelRatio(kScale);
  QPainter painter(&image);
  QFont font = QGuiApplication::font();
  font.setPixelSize(9);
  painter.setFont(font);
  for (int half = 0; half < 2; ++half) {
    const bool dark = half == 1;
    const QColor background = dark ? QColor(30, 30, 30) : QColor(236, 236, 236);
    const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    painter.fillRect(QRect(half * columns * kCell, 0, columns * kCell, rows * kRow), background);
    for (size_t i = 0; i < names.size(); ++i) {
      const int x = half * columns * kCell + static_cast<int>(i % columns) * kCell;
      const int y = static_cast<int>(i / columns) * kRow;
      int at = x + 6;
      for (int size : kSizes) {
        // Centres the smaller sizes on the 48-pixel one: 16 is lowered by 16 and 24 by 12, so all
        // share the middle line y + 28.
        symbols.paint(painter, names[i], QRectF(at, y + 4 + (48 - size) / 2, size, size), ink);
        // The three sizes start 6, 30 and 62 from the cell's left edge and end at 110, inside the
        // 180 of kCell.
        at += size + 8;
      }
      painter.setPen(ink);
      // The label takes what the symbols leave of the row: they end at 4 + 48 = 52, and 52 + 12 is
      // kRow. A larger size needs a taller row.
      painter.drawText(QRectF(x + 4, y + 52, kCell - 8, 12), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromUtf8(names[i].data(), static_cast<qsizetype>(names[i].size())));
    }
  }
  painter.end();
  if (!image.save(QString::fromStdString(args[1]), "PNG")) {
    std::fprintf(stderr, "voltaro-probe symbols: couldn't write %s\n", args[1].c_str());
    return 1;
  }
  return 0;
}

const bool registered = registerProbeCommand({"symbols", "draw our symbol set to a PNG file", kUsage, runSymbols});

}  // namespace
}  // namespace voltaro::probe
