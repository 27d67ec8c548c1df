// voltaro-probe history [--device NAME|KIND] [--since DURATION] [--json|--csv]
//                       [--png FILE [--appearance light|dark]]:
// the stored battery history, for scripts, or drawn as the panel's chart.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <string>

#include "alerts/BatteryHistory.h"
#include "base/AppInfo.h"
#include "base/Json.h"
#include "coordinator/BatteryRows.h"
#include "linux/coordinator/HostComputerName.h"
#include "linux/power/SysfsPowerSources.h"
#include "model/GroupStore.h"
#include "panel/HistoryChartView.h"
#include "panel/PanelChrome.h"
#include "power/MacBattery.h"
#include "testing/ManualLoop.h"
#include "tools/probe/HistoryReport.h"
#include "tools/probe/PollLoop.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbeLook.h"
#include "tools/probe/StatusReport.h"

namespace voltaro::probe {
namespace {

constexpr const char* kUsage =
    "usage: voltaro-probe history [--device NAME|KIND] [--since DURATION] [--json|--csv]\n"
    "       voltaro-probe history --png FILE [--device NAME|KIND] [--since DURATION]\n"
    "                             [--appearance light|dark]\n"
    "The stored battery history: per device, each point's Unix time, level and state\n"
    "(on battery or on power). --device picks one device by its name or kind (phone,\n"
    "tablet, watch, computer); --since keeps what is newer than DURATION (90m, 24h, 7d).\n"
    "--png draws the panel's chart of one device (the first with points unless named)\n"
    "for the last 24 hours, or 7 or 14 days when --since asks for more.\n";

// Image pixels per unit of layout, in each direction: a canvas of 400 by 300 is saved as 800 by
// 600 pixels.
constexpr double kScale = 2;

enum class Format { lines, json, csv };

// Takes the first span in kChartSpans that is long enough, so that table has to run from short to
// long. With the spans the usage text names, 90m (5400 s) gives the day, 3d (259200 s) the 7 days,
// and 30d fits none and falls back to the fortnight.
ChartSpan spanCovering(std::optional<double> seconds) {
  if (!seconds) return ChartSpan::day;
  for (const ChartSpan span : kChartSpans) {
    if (*seconds <= chartSpanSeconds(span)) return span;
  }
  return ChartSpan::fortnight;
}

// The rate under the chart, from the readings the panel would show.
std::optional<std::string> currentRateText(DeviceKind kind, const HistoryPoints& history, AbsoluteTime now) {
  // The rate is optional: without a group folder, stored contents or a row for this kind, the
  // chart is drawn with none.
  const auto folder = groupContainer(applicationInfo());
  if (!folder) return std::nullopt;
  const StoreRead store = readStore(*folder);
  if (!store.contents) return std::nullopt;
  SysfsPowerSources sources(sysfsRootFromEnvironment());
  // MacBattery needs a loop to be built, but this one is never run; the battery is read once,
  // directly.
  PollLoop loop;
  const MacBattery battery(sources, loop);
  AppSettings settings = store.contents->settings;
  // A device hidden in the panel can still be drawn here, so hiding must not cost it its row. Only
  // this copy of the settings changes, not the store.
  settings.hiddenDevices.clear();
  const BatteryRows rows = batteryRows(battery.read(), store.contents->snapshot, settings, now);
  for (const DeviceRow& row : rows.devices) {
    if (row.kind == kind) return rateText(row.reading, shownRate(kind, row.reading, row.isFresh, history, now));
  }
  return std::nullopt;
}

int drawChart(const HistorySeries& series, const HistoryPoints& history, ChartSpan span, bool dark,
              const std::string& out, AbsoluteTime now) {
  // Has to come before QApplication, which picks its platform plugin while it is constructed.
  preferOffscreenPlatform();
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "voltaro-probe";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setPalette(probePalette(dark));

  ManualLoop loop(now);
  SymbolSet symbols;
  // Reads the application's palette and font, so the palette for light or dark must be set by now.
  const PanelStyle style = PanelStyle::fromPalette(QApplication::palette(), QApplication::font());
  HistoryChartView chart(style, loop, symbols, true);
  chart.reveal(true, false);
  chart.setPoints(series.points);
  chart.setContent({HistoryKey::of(series.kind), span, now, currentRateText(series.kind, history, now)});
  // The chart is wider than the panel's text column by the bleed on each side, so the margin
  // around it shrinks by as much. If the margin came to 10 and the panel's width to 360, the chart
  // would be 340 wide and the canvas 360 again.
  const double margin = style.pt(panel::kMargin - RevealView::kBleedX);
  const QSize size(static_cast<int>(std::lround(style.pt(panel::kWidth) - 2 * margin)), chart.sizeHint().height());
  chart.resize(size);

  const QSize canvas(size.width() + static_cast<int>(2 * margin), size.height() + static_cast<int>(2 * margin));
  QImage image(canvas * kScale, QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, painting goes on in layout units while the image holds kScale times as
  // many pixels each way.
  image.setDevicePixelRatio(kScale);
  // A new QImage has uninitialised pixels, and whatever the chrome doesn't cover should stay
  // transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PanelChromeStyle::paint(painter, QRectF(QPointF(0, 0), QSizeF(canvas)), QApplication::palette(), true);
  // The chrome is painted first and the chart over it. DrawChildren without DrawWindowBackground
  // keeps the chart's own background from covering the chrome.
  chart.render(&painter, QPoint(static_cast<int>(margin), static_cast<int>(margin)), QRegion(), QWidget::DrawChildren);
  painter.end();
  if (!image.save(QString::fromStdString(out), "PNG")) {
    std::fprintf(stderr, "voltaro-probe history: couldn't write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// Works in stages: read all flags, refuse combinations that don't fit, resolve the device, load
// the points, then draw or print. Usage errors therefore return 2 before the history is read.
int runHistory(const std::vector<std::string>& args) {
  Format format = Format::lines;
  bool formatChosen = false;
  std::optional<std::string> device;
  std::optional<double> since;
  std::optional<std::string> png;
  std::optional<bool> dark;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--json" || flag == "--csv") {
      // Also refuses the same flag given twice. The flags that take a value may repeat, and the
      // last one counts.
      if (formatChosen) return probeUsageError("history", "choose one of --json and --csv", kUsage);
      format = flag == "--json" ? Format::json : Format::csv;
      formatChosen = true;
      continue;
    }
    // Checked before the value is looked for, so an unknown flag at the end is reported as unknown
    // and not as lacking a value.
    if (flag != "--device" && flag != "--since" && flag != "--png" && flag != "--appearance") {
      return probeUsageError("history", (flag.starts_with("-") ? "unknown option " : "unexpected argument ") + flag,
                             kUsage);
    }
    if (i + 1 >= args.size()) return probeUsageError("history", flag + " needs a value", kUsage);
    // The next argument is taken whatever it looks like: "--device --json" asks for a device named
    // "--json".
    const std::string& value = args[++i];
    if (flag == "--device") {
      device = value;
    } else if (flag == "--since") {
      since = parseDuration(value);
      if (!since) return probeUsageError("history", "--since takes a duration such as 90m, 24h or 7d", kUsage);
    } else if (flag == "--png") {
      png = value;
    } else if (value == "light" || value == "dark") {
      dark = value == "dark";
    } else {
      return probeUsageError("history", "--appearance must be light or dark", kUsage);
    }
  }
  // Checked after the loop so that the order of the flags doesn't matter.
  if (png && formatChosen) return probeUsageError("history", "--png draws a picture, not --json or --csv", kUsage);
  if (dark && !png) return probeUsageError("history", "--appearance goes with --png", kUsage);

  // Without a host name the text is empty, and a device can still be picked by its kind or display
  // name.
  const std::string computer = HostComputerName().name().value_or("");
  std::optional<DeviceKind> kind;
  if (device) {
    kind = deviceNamed(*device, computer);
    if (!kind) return probeUsageError("history", "no device named " + *device, kUsage);
  }
  const auto file = BatteryHistory::standardFile(applicationInfo());
  if (!file) {
    std::fprintf(stderr, "voltaro-probe: Couldn't find the history: no data folder (set HOME or XDG_DATA_HOME)\n");
    return 1;
  }
  // A missing file is an empty history, as for the application.
  const HistoryPoints points = BatteryHistory::peek(*file);
  // Used only for its wall clock and never run. The time is taken once, so the filter, the chart
  // and the rate refer to the same moment.
  PollLoop clock;
  const AbsoluteTime now = clock.now();
  // Without --since the limit lies before any real date, so all points stay; with 24h it is now -
  // 86400.
  const std::vector<HistorySeries> series = historySeries(points, kind, since ? now - *since : -1e300, computer);

  if (png) {
    // An error only for the picture: the text forms accept an empty history and print nothing, an
    // empty device list or the CSV header, with status 0.
    if (series.empty()) {
      std::fprintf(stderr, "voltaro-probe history: no points to draw\n");
      return 1;
    }
    // Without --device the front is the first kind in listing order that has points. The full
    // history goes along for the rate, which is not limited by --since.
    return drawChart(series.front(), points, spanCovering(since), dark.value_or(false), *png, now);
  }
  std::string out;
  switch (format) {
    case Format::lines:
      out = historyLines(series);
      break;
    case Format::json:
      out = dumpJson(historyDocument(series)) + "\n";
      break;
    case Format::csv:
      out = historyCsv(series);
      break;
  }
  // Output is buffered, so a failed write, such as on a full disk, may show only at the flush.
  if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
  return 0;
}

const bool registered = registerProbeCommand(
    {"history", "the stored battery history per device (--json, --csv; --png draws the chart)", kUsage, runHistory});

}  // namespace
}  // namespace voltaro::probe
