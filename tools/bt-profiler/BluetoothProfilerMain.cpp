// voltaro-bt-profiler SPBluetoothDataType -json
// Prints the Bluetooth devices BlueZ knows in the profiler's JSON report shape.
// Exits 1 when the system bus or BlueZ cannot be reached, 2 on other arguments.

#include <cstdio>
#include <string>
#include <string_view>

#include "linux/accessories/BusProperties.h"
#include "tools/bt-profiler/BluetoothReport.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "SPBluetoothDataType" || std::string_view(argv[2]) != "-json") {
    std::fprintf(stderr, "usage: voltaro-bt-profiler SPBluetoothDataType -json\n");
    return 2;
  }
  std::string error;
  auto bus = voltaro::SystemBus::open(error);
  if (!bus) {
    std::fprintf(stderr, "voltaro-bt-profiler: %s\n", error.c_str());
    return 1;
  }
  const auto objects = bus->managedObjects("org.bluez", "/");
  if (!objects) {
    std::fprintf(stderr, "voltaro-bt-profiler: %s\n", bus->lastError().c_str());
    return 1;
  }
  const std::string report = voltaro::tools::bluetoothReport(*objects);
  return std::fwrite(report.data(), 1, report.size(), stdout) == report.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
