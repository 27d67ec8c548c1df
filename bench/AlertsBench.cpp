/*
 * Times what one battery reading costs a history, both whole (recorded and saved) and in parts:
 * encoding the lines, writing the file, estimating a rate. The benchmarks draw on the same made-up
 * fortnight of points. The recording ones seed a file in a temporary folder, build the history on
 * it and move a manual loop's clock forward before each reading, so the times in the data don't
 * depend on the wall clock.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>

#include "alerts/BatteryHistory.h"
#include "alerts/HistoryFile.h"
#include "base/Files.h"
#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

// fortnight puts its last point exactly here, where the loops' clocks also start.
constexpr AbsoluteTime kStart = 800000000;
constexpr double kSpacing = 900;  // the closest unchanged readings may lie
constexpr int kPointsIn14Days = 14 * 24 * 4;

// 14 days of a point every 15 minutes: 8-hour discharges and 2-hour charges.
std::vector<HistoryPoint> fortnight(AbsoluteTime end) {
  std::vector<HistoryPoint> points;
  for (int i = 0; i < kPointsIn14Days; ++i) {
    const int phase = i % 40;  // 32 draining, 8 charging
    const bool onPower = phase >= 32;
    // From 100 down by 2 to 38 at phase 31, then from 40 up by 7 to 89 at phase 39; the next cycle
    // is back at 100.
    const std::int64_t level = onPower ? 40 + (phase - 32) * 7 : 100 - phase * 2;
    points.push_back({end - kSpacing * (kPointsIn14Days - 1 - i), level, onPower});
  }
  return points;
}

void BM_RecordIntoFullHistoryWithSave(benchmark::State& state) {
  // mkdtemp fills in the six X in place, so pattern names the real folder afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "voltaro-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path file = std::filesystem::path(pattern) / "BatteryHistory.jsonl";
  HistoryPoints points;
  for (DeviceKind kind : kAllDeviceKinds) points[kind] = fortnight(kStart);
  (void)writeFileAtomically(file, encodeHistoryLines(points));

  ManualLoop loop(kStart);
  BackgroundDiskSync sync(loop);
  BatteryHistory history(loop, file, sync);
  std::int64_t level = 50;
  std::size_t device = 0;
  for (auto _ : state) {
    loop.advance(kSpacing / 4);  // the four devices take turns: each records every 900 s
    // With four devices and two levels, each device gets the same level every time (49 for the
    // first and third, 50 for the others), so it is the 900 s between its readings that counts.
    level = level == 50 ? 49 : 50;
    history.record(BatteryReading{level, ChargeState::onBattery, loop.now()}, kAllDeviceKinds[device]);
    device = (device + 1) % kAllDeviceKinds.size();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_RecordIntoFullHistoryWithSave)->Unit(benchmark::kMicrosecond);

// One point recorded (and saved) with `range(0)` days of history for each
// device already kept: the cost of a report's history part as it grows.
void BM_RecordWithDaysOfHistory(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "voltaro-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path file = std::filesystem::path(pattern) / "BatteryHistory.jsonl";
  const auto days = static_cast<int>(state.range(0));
  HistoryPoints points;
  for (DeviceKind kind : kAllDeviceKinds) {
    std::vector<HistoryPoint> all = fortnight(kStart);
    // A day is 96 points: 0 keeps none, 1 the last 96, 14 all 1344; more than 14 would start
    // before the vector.
    points[kind].assign(all.end() - days * 24 * 4, all.end());
  }
  (void)writeFileAtomically(file, encodeHistoryLines(points));
  {
    // This scope ends the history, then the sync and the loop, before the folder is removed.
    ManualLoop loop(kStart);
    BackgroundDiskSync sync(loop);
    BatteryHistory history(loop, file, sync);
    std::int64_t level = 50;
    for (auto _ : state) {
      loop.advance(1);
      level = level == 50 ? 49 : 50;
      history.record(BatteryReading{level, ChargeState::onBattery, loop.now()}, DeviceKind::iPhone);
    }
  }
  std::filesystem::remove_all(pattern);
}
// A fixed count, since each pass may lengthen the history.
BENCHMARK(BM_RecordWithDaysOfHistory)->Arg(0)->Arg(1)->Arg(14)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_EncodeFullHistory(benchmark::State& state) {
  HistoryPoints points;
  for (DeviceKind kind : kAllDeviceKinds) points[kind] = fortnight(kStart);
  for (auto _ : state) benchmark::DoNotOptimize(encodeHistoryLines(points));
}
BENCHMARK(BM_EncodeFullHistory)->Unit(benchmark::kMicrosecond);

// The share of a recorded point that is the file system's.
void BM_WriteFullHistoryFile(benchmark::State& state) {
  HistoryPoints points;
  for (DeviceKind kind : kAllDeviceKinds) points[kind] = fortnight(kStart);
  const std::string text = encodeHistoryLines(points);
  const auto file = std::filesystem::temp_directory_path() / "voltaro-bench-history.jsonl";
  for (auto _ : state) (void)writeFileAtomically(file, text, 0644, FileSync::none);
  std::filesystem::remove(file);
}
BENCHMARK(BM_WriteFullHistoryFile)->Unit(benchmark::kMicrosecond);

void BM_EstimatedRateOver14Days(benchmark::State& state) {
  const auto points = fortnight(kStart);
  // The last point has phase 23, so the reading is 54 and draining, at the very time of that
  // point.
  const BatteryReading reading{points.back().level, ChargeState::onBattery, kStart};
  for (auto _ : state) {
    benchmark::DoNotOptimize(BatteryHistory::estimatedRate(DeviceKind::iPhone, reading, points, kStart));
  }
}
BENCHMARK(BM_EstimatedRateOver14Days)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voltaro
