// The family payload pushed to the phones and the snapshot saved after every
// report, at their realistic largest.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/DiskSync.h"
#include "base/Files.h"
#include "model/GroupStore.h"
#include "model/LinkPayloads.h"
#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800'000'000;

AccessoryList fullList(AbsoluteTime updatedAt) {
  AccessoryList list{{}, updatedAt};
  for (int i = 0; i < 12; ++i) {
    list.accessories.push_back({"Accessory number " + std::to_string(i) + " with a longer name",
                                Accessory::Kind::headphones, std::nullopt, 80, 75, 60});
  }
  return list;
}

DeviceReport fullReport(DeviceKind kind) {
  DeviceReport report;
  report.device = kind;
  report.reading = BatteryReading{64, ChargeState::onBattery, kNow - 30};
  report.watch = BatteryReading{41, ChargeState::charging, kNow - 90};
  report.accessories = fullList(kNow - 60);
  return report;
}

void BM_EncodeFamilyPayload(benchmark::State& state) {
  Family family;
  for (const DeviceKind kind : kAllDeviceKinds) {
    family.readings[kind] = BatteryReading{50, ChargeState::charging, kNow - 10};
    family.accessories[kind] = fullList(kNow - 20);
  }
  for (auto _ : state) benchmark::DoNotOptimize(encodeFamilyPayload(family, kNow));
}
BENCHMARK(BM_EncodeFamilyPayload);

void BM_SaveSnapshot(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "voltaro-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  const AppInfo info{"app.bench", "1.0", "group.bench"};
  MacSnapshot snapshot;
  for (const DeviceKind kind : kAllDeviceKinds) snapshot.reports[kind] = fullReport(kind);
  snapshot.accessories = fullList(kNow);
  for (auto _ : state) {
    if (!saveToGroup(snapshot, kSnapshotFileName, info).ok()) state.SkipWithError("save failed");
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_SaveSnapshot)->Unit(benchmark::kMicrosecond);

// The main thread's cost of a settings document written for the first time
// (each iteration removes it first, untimed): 0 = no flush (before durable
// first writes), 1 = fsync of file and folder on the main thread, 2 = the
// flush handed to the workers (the application's way; the workers' part runs
// untimed), 3 = no flush, on a file system that has just flushed (what 2's
// main thread meets after the workers' fsync of the previous version).
void BM_FirstSaveOfSettings(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "voltaro-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  const AppInfo info{"app.bench", "1.0", "group.bench"};
  const std::filesystem::path file = *groupContainer(info) / kSettingsFileName;
  ManualLoop loop(kNow);
  loop.holdBackgroundWork(true);
  BackgroundDiskSync workers(loop);
  AppSettings settings;
  settings.hiddenAccessories["headphones:pods"] = "Pods";
  for (auto _ : state) {
    state.PauseTiming();
    loop.holdBackgroundWork(false);
    loop.runUntilIdle();  // the last iteration's flush
    loop.holdBackgroundWork(true);
    // 3: as 0, after an untimed flush of the last version, as 2 has had.
    if (state.range(0) == 3 && std::filesystem::exists(file)) {
      (void)flushFileAndFolder(file, BackgroundDiskSync::defaultFsync());
    }
    std::filesystem::remove(file);
    state.ResumeTiming();
    Status saved = Status::success();
    switch (state.range(0)) {
      case 0:
      case 3: saved = saveToGroup(settings, kSettingsFileName, info); break;
      case 1:
        saved = saveToGroup(settings, kSettingsFileName, info);
        if (saved.ok()) saved = flushFileAndFolder(file, BackgroundDiskSync::defaultFsync());
        break;
      default: saved = saveToGroup(settings, kSettingsFileName, info, workers); break;
    }
    if (!saved.ok()) state.SkipWithError("save failed");
  }
  loop.holdBackgroundWork(false);
  loop.runUntilIdle();
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_FirstSaveOfSettings)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voltaro
