// voltaro-power-listing -g accps -xml
// Prints UPower's peripheral batteries in the power manager's accessory
// listing shape. Exits 1 when the system bus or UPower cannot be reached, 2 on
// other arguments.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/CommandLine.h"
#include "linux/accessories/BusProperties.h"
#include "tools/power-listing/PowerListing.h"

namespace {

// Doubles as the bus name and as the interface that EnumerateDevices is called on.
constexpr const char* kService = "org.freedesktop.UPower";
constexpr const char* kDeviceInterface = "org.freedesktop.UPower.Device";
constexpr std::string_view kUsage =
    "usage: voltaro-power-listing -g accps -xml\n"
    "       voltaro-power-listing --help | --version\n"
    "Prints UPower's peripheral batteries as the power manager's accessory listing.\n";

}  // namespace

// Checks the arguments, lists UPower's device paths, reads each device's properties, and writes
// the filtered listing in one go at the end, so a failure to reach the bus or list the devices
// leaves stdout empty.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version are answered before the bus is opened, so they work without one.
  if (const auto answered = voltaro::answerStandardOption(args, "voltaro-power-listing", kUsage)) return *answered;
  // The comparison is exact in count and order: "-xml -g accps" is refused too.
  if (args != std::vector<std::string>{"-g", "accps", "-xml"}) {
    std::string given;
    // Each argument brings its own leading space, so "-g batt" reads "not: -g batt" in the
    // message.
    for (const std::string& argument : args) given += " " + argument;
    return voltaro::usageError("voltaro-power-listing", "expected -g accps -xml, not:" + given, kUsage);
  }
  std::string error;
  auto bus = voltaro::SystemBus::open(error);
  if (!bus) {
    std::fprintf(stderr, "voltaro-power-listing: %s\n", error.c_str());
    return 1;
  }
  // No value means the call failed; an empty list is a success that prints nothing and exits 0.
  const auto paths = bus->objectPaths(kService, "/org/freedesktop/UPower", kService, "EnumerateDevices");
  if (!paths) {
    std::fprintf(stderr, "voltaro-power-listing: %s\n", bus->lastError().c_str());
    return 1;
  }
  std::vector<voltaro::BusProperties> devices;
  for (const auto& path : *paths) {
    // A device that went away meanwhile is left out.
    auto properties = bus->allProperties(kService, path.c_str(), kDeviceInterface);
    if (properties && voltaro::tools::isPeripheralBattery(*properties)) devices.push_back(std::move(*properties));
  }
  const std::string listing = voltaro::tools::powerListing(devices);
  // stdout is buffered, so a full disk or closed pipe may show up only at the flush. Both the byte
  // count and the flush must succeed for status 0; an empty listing passes as 0 of 0 bytes.
  return std::fwrite(listing.data(), 1, listing.size(), stdout) == listing.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
