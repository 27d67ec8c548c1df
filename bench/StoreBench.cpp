// The family payload pushed to the phones and the snapshot saved after every
// report, at their realistic largest.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/GroupStore.h"
#include "model/LinkPayloads.h"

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

}  // namespace
}  // namespace voltaro
