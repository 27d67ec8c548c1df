/*
 * Times two operations on accessory lists: decoding an encoded list and merging the lists of
 * several hosts. Both take their input from one generator and prepare it before the timed loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "model/Accessory.h"
#include "model/AccessoryRecords.h"

namespace voltaro {
namespace {

// The index goes into both the name and the last field, so entries within a list differ, while two
// calls with the same prefix give equal lists.
std::vector<Accessory> sampleAccessories(std::size_t count, const std::string& prefix) {
  std::vector<Accessory> accessories;
  for (std::size_t i = 0; i < count; ++i) {
    accessories.push_back(Accessory{prefix + " Accessory number " + std::to_string(i), Accessory::Kind::headphones,
                                    std::nullopt, 80, 75, static_cast<std::int64_t>(i)});
  }
  return accessories;
}

void BM_DecodeCompactList475(benchmark::State& state) {
  const auto bytes = encodeAccessoryList(sampleAccessories(40, "Sam’s"), 475);
  // Reports the size actually encoded, since decoding time depends on it.
  state.counters["bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(decodeAccessoryList(bytes));
}
BENCHMARK(BM_DecodeCompactList475);

void BM_MergeConnected4x15(benchmark::State& state) {
  std::map<DeviceKind, AccessoryList> lists;
  // Each host gets the same 15 names under a different list time, so the merge meets each name
  // once per host.
  for (DeviceKind host : kAllDeviceKinds) {
    lists[host] = AccessoryList{sampleAccessories(15, "Shared"), static_cast<double>(ordinal(host))};
  }
  for (auto _ : state) benchmark::DoNotOptimize(mergeConnected(lists));
}
BENCHMARK(BM_MergeConnected4x15);

}  // namespace
}  // namespace voltaro
