// voltaro-bt-profiler SPBluetoothDataType -json
// Prints the Bluetooth devices BlueZ knows in the profiler's JSON report shape.
// Exits 1 when the system bus or BlueZ cannot be reached, 2 on other arguments.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/CommandLine.h"
#include "linux/accessories/BusProperties.h"
#include "tools/bt-profiler/BluetoothReport.h"

namespace {

constexpr std::string_view kUsage =
    "usage: voltaro-bt-profiler SPBluetoothDataType -json\n"
    "       voltaro-bt-profiler --help | --version\n"
    "Prints the Bluetooth devices BlueZ knows as the profiler's JSON report.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = voltaro::answerStandardOption(args, "voltaro-bt-profiler", kUsage)) return *answered;
  // The whole list is compared, so both words must come in this order with nothing before or after
  // them. An empty list ends up here too, and the message then stops after "not:".
  if (args != std::vector<std::string>{"SPBluetoothDataType", "-json"}) {
    std::string given;
    for (const std::string& argument : args) given += " " + argument;
    return voltaro::usageError("voltaro-bt-profiler", "expected SPBluetoothDataType -json, not:" + given, kUsage);
  }
  std::string error;
  auto bus = voltaro::SystemBus::open(error);
  if (!bus) {
    std::fprintf(stderr, "voltaro-bt-profiler: %s\n", error.c_str());
    return 1;
  }
  // A bus that opened can still fail here, so this error is read from the bus and not from the
  // string that open() filled. An empty object map is no error and prints a report with an empty
  // list.
  const auto objects = bus->managedObjects("org.bluez", "/");
  if (!objects) {
    std::fprintf(stderr, "voltaro-bt-profiler: %s\n", bus->lastError().c_str());
    return 1;
  }
  const std::string report = voltaro::tools::bluetoothReport(*objects);
  // The flush is part of the test because fwrite may only fill stdio's buffer; a full disk or
  // closed pipe can show up only when that buffer is written out.
  return std::fwrite(report.data(), 1, report.size(), stdout) == report.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
