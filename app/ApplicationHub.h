#pragma once

#include <filesystem>
#include <memory>

#include "base/MainLoop.h"
#include "coordinator/HubLink.h"
#include "hub/Peripheral.h"

namespace voltaro {

// Where the hub's peripheral comes from: the loopback socket until a radio
// adapter exists. Lives as long as the hub it made.
class ApplicationHub {
 public:
  explicit ApplicationHub(MainLoop& loop);
  ~ApplicationHub();
  ApplicationHub(const ApplicationHub&) = delete;
  ApplicationHub& operator=(const ApplicationHub&) = delete;

  // The model's broadcaster for `pairing`, serving as `mac`.
  std::unique_ptr<HubLink> makeHubLink(const Pairing& pairing);
  // On a clean stop: the peripheral goes, and with it the socket file.
  void stopSharing();

 private:
  MainLoop& loop_;  // non-owned
  std::unique_ptr<PeripheralFactory> factory_;
  HubBroadcaster* broadcaster_ = nullptr;  // non-owned: the model's, which lives for the process
};

// VOLTARO_HUB_SOCKET when set, else $XDG_RUNTIME_DIR/voltaro-hub.socket.
std::optional<std::filesystem::path> hubSocketPath();

}  // namespace voltaro
