// voltaro-probe widget: draws the desktop widget of one size for the sample
// entry or for the documents in a folder, into a PNG file.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Files.h"
#include "base/Json.h"
#include "testing/ManualLoop.h"
#include "linux/coordinator/HostComputerName.h"
#include "linux/power/SysfsPowerSources.h"
#include "model/GroupStore.h"
#include "power/MacBattery.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbeLook.h"
#include "widget/BatteryEntry.h"
#include "widget/WidgetViews.h"

namespace voltaro::probe {
namespace {

constexpr const char* kUsage =
    "usage: voltaro-probe widget --family small|medium|large (--sample | --store DIR) --out FILE\n"
    "         [--appearance light|dark] [--scale N] [--pixel-ratio N] [--opaque] [--cells]\n"
    "DIR holds Snapshot.json and Settings.json (the group folder); this computer's battery\n"
    "is read from sysfs ($VOLTARO_SYSFS_ROOT). --scale is the text scale (1 for 13-pixel\n"
    "fonts), --pixel-ratio the device pixels per logical pixel (2). --cells prints each cell\n"
    "a screen reader announces: its rectangle in logical pixels and its label.\n";

int usage(const std::string& problem) { return probeUsageError("widget", problem, kUsage); }

// Reads, parses and decodes one document. Failing at any of the three steps ends in the same
// place: a note on stderr and a default T, so the widget is still drawn. The decoder is a plain
// function pointer, and T is named at the call.
template <typename T>
T loadOr(const std::filesystem::path& file, std::optional<T> (*decode)(const Json&)) {
  // Only a regular file: a pipe in its place is refused, never waited on.
  if (const RegularFileRead read = readRegularFile(file); read.outcome == RegularFileRead::Outcome::read) {
    if (const std::optional<Json> json = parseJson(read.text)) {
      if (std::optional<T> value = decode(*json)) return *value;
    }
  }
  std::fprintf(stderr, "voltaro-probe widget: %s missing or unreadable, using defaults\n", file.c_str());
  return T{};
}

// Builds the entry from the folder's two documents and this computer's battery. The documents fail
// independently: with only Settings.json readable, the snapshot is the default one and the
// settings are the stored ones.
BatteryEntry storeEntry(const std::filesystem::path& folder) {
  const MacSnapshot snapshot = loadOr<MacSnapshot>(folder / kSnapshotFileName, snapshotFromJson);
  const AppSettings settings = loadOr<AppSettings>(folder / kSettingsFileName, settingsFromJson);
  // Started at the wall clock and not advanced here, so the battery reading and the entry share
  // one instant.
  ManualLoop clock(wallClockNow());
  SysfsPowerSources sources(sysfsRootFromEnvironment());
  // May hold no reading, for instance on a computer without a battery; makeEntry is given the
  // optional as it is.
  const std::optional<BatteryReading> mac = MacBattery(sources, clock).read();
  return makeEntry(snapshot, mac, settings, clock.now());
}

// Starts Qt, reads the flags, builds one entry from the sample or the store, and paints it. Bad
// arguments are reported through usage before any document is read; a failed save returns 1.
int runWidget(const std::vector<std::string>& args) {
  preferOffscreenPlatform();
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);

  // Optional, so that a flag not given can be told from every valid value; both are checked after
  // the loop.
  std::optional<WidgetFamily> family;
  std::optional<std::filesystem::path> store;
  bool sample = false, opaque = false, printsCells = false;
  Appearance appearance = Appearance::light;
  double scale = 1, pixelRatio = 2;
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // The three switches are handled before the check for a value, so they may stand last on the
    // command line.
    if (flag == "--sample") { sample = true; continue; }
    if (flag == "--opaque") { opaque = true; continue; }
    if (flag == "--cells") { printsCells = true; continue; }
    // Every flag from here on takes a value. An unknown flag in last place is therefore reported
    // as lacking one, not as unknown.
    if (i + 1 >= args.size()) return usage(flag + " needs a value");
    const std::string value = args[++i];
    if (flag == "--family") {
      family = widgetFamilyFromText(value);
      if (!family) return usage("--family must be small, medium or large");
    } else if (flag == "--store") {
      store = value;
    } else if (flag == "--out") {
      out = value;
    } else if (flag == "--appearance" && (value == "light" || value == "dark")) {
      appearance = value == "dark" ? Appearance::dark : Appearance::light;
    } else if (flag == "--scale" || flag == "--pixel-ratio") {
      const double number = std::atof(value.c_str());
      // Written as a negated range so that NaN is refused too, since it fails both comparisons.
      // Text that isn't a number becomes 0 in atof and is refused as below 1.
      if (!(number >= 1 && number <= 8)) return usage(flag + " must be a number from 1 to 8");
      (flag == "--scale" ? scale : pixelRatio) = number;
    } else if (flag == "--appearance") {
      return usage("--appearance must be light or dark");
    } else {
      return usage("unknown option " + flag);
    }
  }
  if (!family || out.empty()) return usage("--family and --out are required");
  // The two are equal exactly when both or neither were given: true == true or false == false.
  // Past this line, no --sample means the store is set, which makes *store below valid.
  if (sample == store.has_value()) return usage("give one of --sample and --store");

  BatteryEntry entry = sample ? sampleEntryAt(wallClockNow()) : storeEntry(*store);
  // Set after either branch, so the sample entry also carries this computer's name.
  entry.computerName = HostComputerName().name().value_or("");
  // The text scale enlarges the widget's logical size, while the pixel ratio adds only image
  // pixels. A logical width of 150 at scale 2 and ratio 2 becomes 300 logical and 600 image
  // pixels.
  const QSizeF size = widgetSize(*family) * scale;
  // Rounded up so a fractional edge isn't cut off: 100.5 at ratio 1.5 is 150.75, giving 151
  // pixels.
  QImage image(static_cast<int>(std::ceil(size.width() * pixelRatio)),
               static_cast<int>(std::ceil(size.height() * pixelRatio)), QImage::Format_ARGB32_Premultiplied);
  // Set before the painter is created, so paintWidget can draw in logical pixels whatever the
  // ratio.
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  const WidgetStyle style{WidgetColors::forAppearance(appearance), !opaque};
  // The cells come from the same call that paints, so the printed rectangles belong to this very
  // picture.
  const std::vector<AccessibleCell> cells = paintWidget(painter, *family, entry, style, scale);
  if (printsCells) {
    for (const AccessibleCell& cell : cells) {
      // Fixed-width columns with one decimal: x, y, width, height, then the label, which comes
      // last because it may contain spaces.
      std::printf("%6.1f %6.1f %6.1f %6.1f  %s\n", cell.rect.x(), cell.rect.y(), cell.rect.width(), cell.rect.height(),
                  cell.label.c_str());
    }
  }
  // Ends painting on the image before it is written out.
  painter.end();
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "voltaro-probe widget: couldn't write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// Registers the command as a side effect of initialising the constant, so no other code has to
// name runWidget.
const bool registered = registerProbeCommand({"widget", "render the desktop widget to a PNG file", kUsage, runWidget});

}  // namespace
}  // namespace voltaro::probe
