// voltaro-probe accessories [--json]: loads BlueZ's and UPower's devices from
// the system bus, runs the accessory reader once and prints what it found.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <cstdio>
#include <string>
#include <vector>

#include "accessories/MacAccessories.h"
#include "base/Json.h"
#include "linux/accessories/BluezUpowerSource.h"
#include "testing/ManualLoop.h"
#include "tools/probe/ProbeCommand.h"

namespace voltaro::probe {
namespace {

// With no default case, compilers that check enum switches can point out a kind added later; the
// return after the switch covers values outside the enum.
const char* kindName(Accessory::Kind kind) {
  switch (kind) {
    case Accessory::Kind::other: return "other";
    case Accessory::Kind::headphones: return "headphones";
    case Accessory::Kind::speaker: return "speaker";
    case Accessory::Kind::keyboard: return "keyboard";
    case Accessory::Kind::mouse: return "mouse";
    case Accessory::Kind::trackpad: return "trackpad";
    case Accessory::Kind::gameController: return "gameController";
    case Accessory::Kind::pencil: return "pencil";
  }
  return "other";
}

// The label brings its own trailing space: "left " with 80 gives " left 80%", an empty label with
// 18 gives " 18%". An absent level gives nothing, so callers can join the parts unconditionally.
std::string levelText(const char* label, const std::optional<std::int64_t>& level) {
  return level ? std::string(" ") + label + std::to_string(*level) + "%" : std::string();
}

constexpr const char* kUsage =
    "usage: voltaro-probe accessories [--json]\n"
    "Reads BlueZ's and UPower's devices on the system bus once and lists the connected\n"
    "accessories with their levels; --json prints the AccessoryList document.\n";

// Works in two phases: Qt's loop runs until the source has loaded, then a manual loop drives a
// single read over what was loaded. Returns 0 when the read gave a result, even an empty one, and
// 1 when it did not.
int runAccessories(const std::vector<std::string>& args) {
  bool json = false;
  for (const auto& arg : args) {
    if (arg != "--json") return probeUsageError("accessories", "unknown option " + arg, kUsage);
    json = true;
  }

  // QCoreApplication keeps references to argc and argv, so these locals are declared before it and
  // outlive it. The name is an array because argv needs writable characters.
  int argc = 1;
  char name[] = "voltaro-probe";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  BluezUpowerSource source(QDBusConnection::systemBus());
  source.start();
  // Qt's loop until both services answered (or their calls timed out).
  const QDeadlineTimer deadline(2 * BluezUpowerSource::kCallTimeoutMs + 1000);
  // D-Bus replies arrive while Qt's events are processed, so isLoading() can change only inside
  // this loop. The deadline keeps a silent service from holding the command forever.
  while (source.isLoading() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }

  // Runs nothing until told to, so the read's result arrives at runUntilIdle below.
  ManualLoop loop(wallClockNow());
  MacAccessories reader(loop, source);
  MacAccessories::Result result;
  AbsoluteTime readAt = 0;
  // The callback writes to result and readAt by reference; both are declared outside it because it
  // may run after read() has returned.
  reader.read([&](MacAccessories::Result r) {
    result = std::move(r);
    readAt = wallClockNow();
  });
  loop.runUntilIdle();  // hands the result back
  // Goes to stderr in both output modes, leaving stdout to the JSON or the plain text. Still
  // loading at this point means the deadline passed; otherwise the source names its own problem.
  if (!result) {
    std::fprintf(stderr, "Couldn't read Bluetooth devices: %s\n",
                 source.isLoading() ? "org.bluez did not answer in time" : source.bluetoothProblem().c_str());
  }

  if (json) {
    // A failed read prints the JSON value null, which a reader can tell from a list that is merely
    // empty.
    const std::string text = result ? dumpJson(toJson(AccessoryList{*result, readAt})) : "null";
    std::printf("%s\n", text.c_str());
    return result ? 0 : 1;
  }
  if (!result) {
    std::printf("no result: Bluetooth devices could not be read\n");
    return 1;
  }
  if (result->empty()) std::printf("no connected accessories\n");
  // Parts without a level vanish from the line: earbuds with 80, 75 and 40 print as "Studio Buds
  // (headphones) left 80% right 75% case 40%".
  for (const auto& accessory : *result) {
    std::printf("%s (%s)%s%s%s%s\n", accessory.name.c_str(), kindName(accessory.kind),
                levelText("", accessory.level).c_str(), levelText("left ", accessory.left).c_str(),
                levelText("right ", accessory.right).c_str(), levelText("case ", accessory.chargingCase).c_str());
  }
  return 0;
}

// Initialising this constant is what registers the command; nothing in the code above calls
// runAccessories directly.
const bool registered =
    registerProbeCommand({"accessories", "runs the Bluetooth accessory reader once (--json: the AccessoryList JSON)",
                          kUsage, runAccessories});

}  // namespace
}  // namespace voltaro::probe
