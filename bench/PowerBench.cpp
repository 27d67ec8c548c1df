// read + timeEstimate on fixture sysfs trees, file reads included: they run on
// every power-source change and every 5 seconds while the panel is open.

#include <benchmark/benchmark.h>

#include <string>

#include "linux/power/SysfsPowerSources.h"
#include "power/MacBattery.h"
#include "testing/ManualLoop.h"

namespace {

// The machine name picks a subfolder of the fixture root, such as "energy-discharging". Sources
// and battery are built once, so the loop times repeated calls on existing objects, and the
// reported figure is the sum of both calls.
void readAndEstimate(benchmark::State& state, const std::string& machine) {
  voltaro::ManualLoop loop;
  voltaro::SysfsPowerSources sources(std::string(VOLTARO_POWER_FIXTURES) + "/" + machine);
  // Keeps using sources and loop, so it is declared last and destroyed first.
  const voltaro::MacBattery battery(sources, loop);
  for (auto _ : state) {
    benchmark::DoNotOptimize(battery.read());
    benchmark::DoNotOptimize(battery.timeEstimate());
  }
}

// The second argument only names the benchmark in the results; the string is what reaches
// readAndEstimate.
BENCHMARK_CAPTURE(readAndEstimate, energyDischarging, std::string("energy-discharging"));
BENCHMARK_CAPTURE(readAndEstimate, chargeCharging, std::string("charge-charging"));
BENCHMARK_CAPTURE(readAndEstimate, twoBatteries, std::string("two-batteries"));

void estimateFromDictionaries(benchmark::State& state) {
  // The rules alone, without the file reads.
  class Fixed final : public voltaro::PowerSourceProvider {
   public:
    // The dictionaries are built anew on each call, so their allocation is part of the measured
    // time. Both the list and its entries are optional in this interface; here both are present.
    std::optional<std::vector<std::optional<voltaro::PowerDictionary>>> powerSources() override {
      return std::vector<std::optional<voltaro::PowerDictionary>>{voltaro::PowerDictionary{
          {"Type", "InternalBattery"}, {"Current Capacity", 57}, {"Max Capacity", 100},
          {"Power Source State", "Battery Power"}, {"Time to Empty", 65535}}};
    }
    voltaro::PowerDictionary smartBatteryProperties() override {
      return {{"InstantAmperage", -1000}, {"AppleRawCurrentCapacity", 3000}, {"AppleRawMaxCapacity", 5000}};
    }
  } provider;
  voltaro::ManualLoop loop;
  const voltaro::MacBattery battery(provider, loop);
  // Same pair of calls as readAndEstimate, so the difference between the two results shows roughly
  // what the files cost.
  for (auto _ : state) {
    benchmark::DoNotOptimize(battery.read());
    benchmark::DoNotOptimize(battery.timeEstimate());
  }
}
BENCHMARK(estimateFromDictionaries);

}  // namespace
