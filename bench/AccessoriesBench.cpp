#include <benchmark/benchmark.h>

#include <string>

#include "accessories/MacAccessories.h"

namespace voltaro {
namespace {

// A profiler report of 60 connected devices, a third of them without levels.
std::string profilerReport() {
  static const char* kTypes[] = {"Headphones", "Keyboard", "Mouse", "Trackpad", "Gamepad", "Speaker"};
  std::string devices;
  for (int i = 0; i < 60; ++i) {
    if (!devices.empty()) devices += ",\n";
    const std::string name = "Device " + std::to_string(i);
    std::string levels;
    if (i % 3 != 0) levels = R"(,"device_batteryLevelMain":")" + std::to_string(i % 101) + "%\"";
    devices += R"({")" + name + R"(":{"device_address":"AC:90:85:4E:21:)" + std::to_string(10 + i) +
               R"(","device_minorType":")" + kTypes[i % 6] + R"(","device_vendorID":"0x004C")" + levels + "}}";
  }
  return R"({"SPBluetoothDataType":[{"controller_properties":{"controller_address":"F0:2F:4B:1C:7A:90"},)"
         R"("device_connected":[)" + devices + "]}]}";
}

// A listing of 20 accessory sources, each with left and right parts.
std::string powerListing() {
  std::string listing;
  for (int i = 0; i < 60; i += 3) {  // the 20 devices without levels
    listing += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>Combined Parts</key><array>"
               "<dict><key>Current Capacity</key><integer>80</integer><key>Max Capacity</key><integer>100</integer>"
               "<key>Part Identifier</key><string>Left</string></dict>"
               "<dict><key>Current Capacity</key><integer>70</integer><key>Max Capacity</key><integer>100</integer>"
               "<key>Part Identifier</key><string>Right</string></dict></array>\n"
               "<key>Group Identifier</key><string>G" + std::to_string(i) + "</string>\n"
               "<key>Is Present</key><true/>\n<key>Name</key><string>device " + std::to_string(i) + "</string>\n"
               "<key>Type</key><string>Accessory Source</string>\n</dict>\n</plist>\n";
  }
  return listing;
}

void BM_ParseSixtyDevicesAndTwentySources(benchmark::State& state) {
  const std::optional<std::string> report = profilerReport();
  const std::optional<std::string> listing = powerListing();
  for (auto _ : state) {
    auto result = accessoriesFromToolOutputs(report, listing);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ParseSixtyDevicesAndTwentySources)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace voltaro
