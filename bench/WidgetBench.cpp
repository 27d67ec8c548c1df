// A timeline built from the shared store, as the widget does every two
// minutes by day, and one large widget painted, as on every entry.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "model/GroupStore.h"
#include "widget/BatteryProvider.h"
#include "widget/WidgetViews.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800'000'000;

// The host goes into each name, so accessories of different hosts don't share one. The levels fall
// from 80 to 77.
AccessoryList list(const std::string& host, AbsoluteTime updatedAt) {
  AccessoryList accessories{{}, updatedAt};
  for (int i = 0; i < 4; ++i) {
    accessories.accessories.push_back({host + " accessory " + std::to_string(i), Accessory::Kind::headphones,
                                       std::nullopt, 80 - i, 75, 60});
  }
  return accessories;
}

// Writes a full store to a temporary folder once, then times only the building of timelines from
// it.
void BM_TimelineFromFourReports(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "voltaro-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; afterwards
  // folder holds the real path.
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  const AppInfo info{"app.bench", "1.0", "group.bench"};
  MacSnapshot snapshot;
  // Each device kind gets a report with a reading, a watch reading and four accessories, aged 30,
  // 90 and 60 seconds against the fixed clock below.
  for (const DeviceKind kind : kAllDeviceKinds) {
    snapshot.reports[kind] = DeviceReport{kind, BatteryReading{64, ChargeState::onBattery, kNow - 30},
                                          BatteryReading{41, ChargeState::charging, kNow - 90},
                                          list(std::string(rawText(kind)), kNow - 60)};
  }
  // The snapshot's own accessory list is separate from the one inside the mac report, and
  // batteryRows uses this one for the Mac.
  snapshot.accessories = list("mac", kNow - 10);
  // Both documents must be on disk before the provider's sources look for them.
  if (!saveToGroup(snapshot, kSnapshotFileName, info).ok() || !saveToGroup(AppSettings{}, kSettingsFileName, info).ok()) {
    state.SkipWithError("couldn't write the store");
    return;
  }
  // The first two sources capture info by reference, so it has to outlive the provider. The clock
  // always answers kNow, which keeps the ages of the readings the same however long the benchmark
  // runs.
  BatteryProvider provider(ProviderSources{[&] { return peekSnapshot(info); }, [&] { return peekSettings(info); },
                                           [] { return std::optional(BatteryReading{50, ChargeState::charging, kNow}); },
                                           [] { return kNow; }, localHour,
                                           [] { return std::optional<std::string>("Desk Linux"); }});
  for (auto _ : state) {
    Timeline timeline = provider.timeline();
    benchmark::DoNotOptimize(timeline);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TimelineFromFourReports)->Unit(benchmark::kMicrosecond);

// Paints the same entry over and over into one image, with the entry and image prepared outside
// the timed loop.
void BM_PaintLargeWidget(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "widget_bench";
  static char* argv[] = {name, nullptr};
  // Applies only when no platform is set, so one chosen in the environment still wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Text painting needs a live application object. It is static, as are its arguments, because Qt
  // keeps referring to them.
  static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
  BatteryEntry entry = sampleEntryAt(kNow);
  entry.readings[DeviceKind::iPad] = BatteryReading{33, ChargeState::pluggedIn, kNow - 4000};
  // The device list is derived from the readings, so it has to be recomputed after the iPad is
  // added.
  entry.devices = shownDevices(entry.readings, {});
  // A copy, because appending to entry.accessories while iterating over it would invalidate the
  // iterators.
  const std::vector<ConnectedAccessory> sample = entry.accessories;
  for (const ConnectedAccessory& accessory : sample) entry.accessories.push_back(accessory);  // ten: all listed
  const QSizeF size = widgetSize(WidgetFamily::large);
  QImage image(static_cast<int>(size.width() * 2), static_cast<int>(size.height() * 2), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    benchmark::DoNotOptimize(paintWidget(painter, WidgetFamily::large, entry, WidgetStyle{}, 1));
  }
}
BENCHMARK(BM_PaintLargeWidget)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voltaro
