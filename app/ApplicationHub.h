#pragma once

#include <QDBusConnection>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/MainLoop.h"
#include "coordinator/HubLink.h"
#include "hub/Peripheral.h"

namespace voltaro {

class BluezAdapters;
struct HubStatusRelay;

enum class PeripheralChoice { automatic, bluez, loopback };

// Where the hub's peripheral comes from. Automatically: bluetoothd while it
// has a powered adapter (or refuses us, which the hub then shows), otherwise
// the loopback socket, which serves local phones and voltaro-phone but is no
// radio: the status shown is the radio's ("isn't available", "is off"), not
// the socket's. The adapters are followed live; a powered one that appears is
// used at once, and the hub falls back a short while after the last one went
// off or away. VOLTARO_PERIPHERAL forces either source, for good. Lives as
// long as the hub it made.
class ApplicationHub {
 public:
  // A bluetoothd restart or a controller reset is over within this time; the
  // peripheral meanwhile rides it out on its own.
  static constexpr double kFallBackSeconds = 2;

  // The system bus, VOLTARO_PERIPHERAL and hubSocketPath().
  explicit ApplicationHub(MainLoop& loop);
  // `socket` none: no loopback socket can be made.
  ApplicationHub(MainLoop& loop, QDBusConnection bus, PeripheralChoice choice,
                 std::optional<std::filesystem::path> socket);
  ~ApplicationHub();
  ApplicationHub(const ApplicationHub&) = delete;
  ApplicationHub& operator=(const ApplicationHub&) = delete;

  // The model's broadcaster for `pairing`, serving as `mac`.
  std::unique_ptr<HubLink> makeHubLink(const Pairing& pairing);
  // On a clean stop: the peripheral goes, and with it the socket file; no
  // change of adapter starts it again.
  void stopSharing();

  enum class Source { bluez, loopback, none };
  // What the next peripheral is made of.
  Source source() const { return source_; }

 private:
  class SourceFactory;

  Source wantedSource() const;
  void radioChanged();
  void switchTo(Source source);
  void relayRadio();

  MainLoop& loop_;  // non-owned
  QDBusConnection bus_;
  PeripheralChoice choice_;
  std::optional<std::filesystem::path> socket_;
  std::unique_ptr<BluezAdapters> adapters_;  // followed when automatic
  std::unique_ptr<PeripheralFactory> factory_;
  Source source_ = Source::none;
  MainLoop::TaskId fallBack_ = 0;
  bool isStopped_ = false;
  HubBroadcaster* broadcaster_ = nullptr;  // non-owned: the model's, which lives for the process
  std::weak_ptr<HubStatusRelay> relay_;    // the model's link holds it
  Lifetime lifetime_;
};

// VOLTARO_PERIPHERAL: unset or empty → automatic, "bluez", "loopback"; none
// for anything else.
std::optional<PeripheralChoice> peripheralChoice();

// VOLTARO_HUB_SOCKET when set, else $XDG_RUNTIME_DIR/voltaro-hub.socket.
std::optional<std::filesystem::path> hubSocketPath();

}  // namespace voltaro
