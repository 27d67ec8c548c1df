// voltaro-probe desktop-devices [--json]: loads KDE Connect's devices from the
// session bus and UPower's peripherals from the system bus, and prints what
// the desktop's device source holds once both have answered.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <cstdio>
#include <string>
#include <vector>

#include "accessories/DesktopDevices.h"
#include "base/Json.h"
#include "linux/accessories/BluezUpowerSource.h"
#include "linux/accessories/UpowerPeripheral.h"
#include "linux/desktopdevices/KdeConnectDevices.h"
#include "testing/ManualLoop.h"
#include "tools/probe/ProbeCommand.h"

namespace voltaro::probe {
namespace {

constexpr const char* kUsage =
    "usage: voltaro-probe desktop-devices [--json]\n"
    "Reads the phones paired in KDE Connect (session bus) and UPower's peripherals that\n"
    "Bluetooth does not report (system bus) once, and lists them with their levels;\n"
    "--json prints them as the snapshot keeps them.\n";

int runDesktopDevices(const std::vector<std::string>& args) {
  bool json = false;
  for (const auto& arg : args) {
    if (arg != "--json") return probeUsageError("desktop-devices", "unknown option " + arg, kUsage);
    json = true;
  }

  // QCoreApplication keeps references to argc and argv, so both are declared before it and outlive
  // it.
  int argc = 1;
  char name[] = "voltaro-probe";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ManualLoop loop(wallClockNow());  // dates the readings
  // Later objects are built on earlier ones: peripherals on upower, and source on both device
  // sources. Declared in this order, they are destroyed users first.
  BluezUpowerSource upower(QDBusConnection::systemBus(), &loop);
  KdeConnectDevices kdeConnect(QDBusConnection::sessionBus(), loop);
  UpowerPeripheralSource peripherals(upower);
  CombinedDesktopDevices source({&kdeConnect, &peripherals});
  upower.start();
  kdeConnect.start();
  // Both loads run side by side under one limit of two call timeouts plus a second; a timeout of
  // 5000 ms, say, would give 11000 ms.
  const QDeadlineTimer deadline(2 * KdeConnectDevices::kCallTimeoutMs + 1000);
  while ((upower.isLoading() || kdeConnect.isLoading()) && !deadline.hasExpired()) {
    // No exec() runs here, so D-Bus replies reach the sources only while events are processed by
    // hand.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }

  // If the deadline passed first, this lists whatever has arrived by then, and the exit status is
  // still 0.
  std::vector<DesktopDevice> devices = source.current();
  sortForListing(devices);
  if (json) {
    OrderedJson list = OrderedJson::array();
    for (const DesktopDevice& device : devices) list.push_back(toJson(device));
    std::printf("%s\n", dumpJson(list).c_str());
    return 0;
  }
  // These notes belong to the text form only; the JSON form has already returned with just the
  // list. UPower's peripherals can still follow them.
  if (!kdeConnect.isDaemonPresent()) std::printf("KDE Connect is not running\n");
  if (kdeConnect.lacksBatteryReports()) std::printf("KDE Connect runs, but no device sends its battery\n");
  if (devices.empty()) std::printf("no desktop devices\n");
  for (const DesktopDevice& device : devices) {
    // The temporary strings behind the c_str() calls live until printf returns. A device without a
    // level shows "-"; one at 64 that charges but can't be reached ends in "64% charging out of
    // reach".
    std::printf("%s (%s, %s) %s%s%s\n", device.name.c_str(), std::string(kindText(device.kind)).c_str(),
                device.id.c_str(), device.level ? (std::to_string(*device.level) + "%").c_str() : "-",
                device.isCharging ? " charging" : "", device.isReachable ? "" : " out of reach");
  }
  return 0;
}

const bool registered =
    registerProbeCommand({"desktop-devices", "lists KDE Connect's phones and UPower's own peripherals once (--json)",
                          kUsage, runDesktopDevices});

}  // namespace
}  // namespace voltaro::probe
