#include <benchmark/benchmark.h>

#include <string>

#include "accessories/MacAccessories.h"
#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

// Records as the system bus source holds them: `count` connected devices, a
// third of them without a level and completed from a listing of as many
// entries.
class HeldSource final : public AccessorySource {
 public:
  explicit HeldSource(int count) {
    static const char* kTypes[] = {"Headphones", "Keyboard", "Mouse", "Trackpad", "Gamepad", "Speaker"};
    for (int i = 0; i < count; ++i) {
      BluetoothDevice device;
      device.name = "Device " + std::to_string(i);
      device.address = "AC:90:85:4E:21:" + std::to_string(10 + i);
      device.isConnected = true;
      device.minorType = kTypes[i % 6];
      device.vendorId = "0x004C";
      if (i % 3 != 0) device.level = i % 101;
      set_.devices.push_back(std::move(device));
      if (i % 3 == 0) set_.listing.push_back({"device " + std::to_string(i), 70, false});
    }
  }
  std::optional<AccessorySourceSet> current() const override { return set_; }
  void observeChanges(std::function<void()>) override {}

 private:
  AccessorySourceSet set_;
};

// One whole read: the copy out of the source, the rules and the hand-back.
void BM_ReadHeldDevices(benchmark::State& state) {
  HeldSource source(static_cast<int>(state.range(0)));
  ManualLoop loop;
  MacAccessories reader(loop, source);
  for (auto _ : state) {
    MacAccessories::Result result;
    reader.read([&](MacAccessories::Result r) { result = std::move(r); });
    loop.runUntilIdle();
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ReadHeldDevices)->Arg(10)->Arg(60)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voltaro
