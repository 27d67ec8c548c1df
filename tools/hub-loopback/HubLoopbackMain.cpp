// voltaro-hub-loopback: the hub's broadcaster on the loopback peripheral, so
// that voltaro-phone can act as a central without Bluetooth. Serves this
// machine's battery, the accessories and family from the reports it received,
// and prints every status, report and offer as one JSON line on stdout.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/Json.h"
#include "base/UniqueFd.h"
#include "hub/HubBroadcaster.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "linux/power/SysfsPowerSources.h"
#include "power/MacBattery.h"
#include "tools/hub-loopback/ThreadLoop.h"
#include "tools/phone/PhoneJson.h"

namespace {

using namespace voltaro;


// The switch has no default, which lets the compiler warn when a new case is not handled. The
// final return only serves values outside the enumeration.
std::string statusText(const HubBroadcaster::Status& status) {
  using Case = HubBroadcaster::Status::Case;
  switch (status.kind) {
    case Case::connected:
      return "connected";
    case Case::starting:
      return "starting";
    case Case::bluetoothOff:
      return "bluetoothOff";
    case Case::notAllowed:
      return "notAllowed";
    case Case::unsupported:
      return "unsupported";
    case Case::waiting:
      return "waiting";
  }
  return "starting";
}

// std::endl flushes after each line, so a program reading through a pipe sees an event when it
// happens and not when a buffer fills.
void printLine(const OrderedJson& json) { std::cout << phone::printJson(json) << std::endl; }

constexpr std::string_view kProgram = "voltaro-hub-loopback";
constexpr std::string_view kUsage =
    "usage: voltaro-hub-loopback --link LINK [--socket PATH] [--take-offers]\n"
    "       voltaro-hub-loopback --help | --version\n"
    "Serves the hub on the loopback socket (--socket, else VOLTARO_HUB_SOCKET, else\n"
    "$XDG_RUNTIME_DIR/voltaro-hub.socket) and prints every status, report and offer as JSON.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = answerStandardOption(args, kProgram, kUsage)) return *answered;
  std::optional<std::string> link, socketText;
  bool takesOffers = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--link" || arg == "--socket") {
      // The following word is taken as the value whatever it looks like, even if it starts with
      // dashes. A repeated option replaces the earlier value.
      if (i + 1 == args.size()) return usageError(kProgram, arg + " needs a value", kUsage);
      (arg == "--link" ? link : socketText) = args[++i];
    } else if (arg == "--take-offers") {
      takesOffers = true;
    } else {
      return usageError(kProgram, (arg.starts_with("-") ? "unknown option " : "unexpected argument ") + arg, kUsage);
    }
  }
  if (!link) return usageError(kProgram, "--link is required", kUsage);
  const auto pairing = pairingFromURL(*link);
  if (!pairing || pairing->secret.size() != kPairingSecretSizeInBytes) {
    // The message does not quote the link, because the link carries the pairing secret.
    return usageError(kProgram, "--link is not a pairing link with a 32-byte secret", kUsage);
  }
  const auto socket = socketText ? std::optional<std::filesystem::path>(*socketText) : loopbackHubSocketPath();
  if (!socket) return usageError(kProgram, "no XDG_RUNTIME_DIR; pass --socket", kUsage);

  // SIGINT and SIGTERM arrive as a readable descriptor; blocked before the
  // loop's workers start, so they inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // The signal is never read from this descriptor, so it stays readable once a signal arrives; the
  // watch below stops the loop the first time it fires.
  const UniqueFd stopFd(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));

  // Declaration order matters: the objects below hold references to the loop and to one another,
  // and destruction runs in reverse. The reports map also has to outlive the hub, whose callbacks
  // capture it.
  ThreadLoop loop;
  SysfsPowerSources powerSources(sysfsRootFromEnvironment());
  MacBattery battery(powerSources, loop);
  LoopbackPeripheralFactory factory(loop, *socket);
  std::map<DeviceKind, DeviceReport> reports;
  HubBroadcaster hub(loop, factory, *pairing);
  // The callbacks are all set before startSharing(), so the hub finds them in place from its first
  // event.
  hub.currentReading = [&] { return battery.read(); };
  hub.currentAccessories = [] { return std::vector<Accessory>{}; };
  hub.currentFamily = [&] { return family(reports); };
  hub.onReport = [&](const DeviceReport& report) {
    // Keyed by device kind, so a second phone's report replaces the first one's instead of
    // standing beside it.
    reports[report.device] = report;
    printLine(OrderedJson{{"report", toJson(report)}});
  };
  hub.onCodeOffer = [&](const CodeOffer& offer, const HubBroadcaster::OfferAnswer& answer) {
    // "taken" is the command-line choice, printed before the hub gets the same value as its
    // answer.
    printLine(OrderedJson{{"offer", {{"device", std::string(rawText(offer.device))}, {"taken", takesOffers}}}});
    answer(takesOffers);
  };
  hub.onStatus = [](const HubBroadcaster::Status& status) {
    OrderedJson kinds = OrderedJson::array();
    for (const DeviceKind kind : status.devices) kinds.push_back(std::string(rawText(kind)));
    printLine(OrderedJson{{"status", statusText(status)}, {"devices", kinds}});
  };

  const auto stopWatch = loop.watchReadable(stopFd.get(), [&] { loop.stop(); });
  // The first run comes after 300 seconds, not at once. The restart check goes first so that the
  // reading is pushed after any restart it causes.
  loop.repeat(300, [&] {
    hub.restartIfQuiet(2400);
    hub.pushReading();
  });
  hub.startSharing();
  // Blocks here until a stop signal; tasks and descriptor watches run on this thread in the
  // meantime.
  loop.run();
  loop.cancel(stopWatch);
  // The loop has already ended, so a task posted from here on is no longer run.
  hub.stopSharing();
  return 0;
}
