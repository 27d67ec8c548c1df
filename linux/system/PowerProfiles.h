#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "base/Status.h"
#include "system/SystemLowPowerState.h"

namespace voltaro {

inline constexpr const char* kPowerSaverProfile = "power-saver";
inline constexpr const char* kBalancedProfile = "balanced";

// power-profiles-daemon on the system bus (DBUS_SYSTEM_BUS_ADDRESS is
// honoured). Synchronous calls; one thread at a time.
class PowerProfilesClient {
 public:
  // None when the system bus cannot be reached.
  static std::unique_ptr<PowerProfilesClient> connect();
  ~PowerProfilesClient();
  PowerProfilesClient(const PowerProfilesClient&) = delete;
  PowerProfilesClient& operator=(const PowerProfilesClient&) = delete;

  // None when the daemon does not answer.
  std::optional<std::string> activeProfile();
  std::optional<std::vector<std::string>> profiles();
  Status setActiveProfile(const std::string& profile);

  // Hears the daemon's PropertiesChanged signals on `loop` from now on:
  // `onActiveProfile` gets the new active profile, or none when the signal
  // only says it changed. False on failure. Use a client that listens for
  // nothing else: synchronous calls on it would hold back its signals.
  bool listenForChanges(MainLoop& loop, std::function<void(std::optional<std::string>)> onActiveProfile);

 private:
  struct Bus;
  explicit PowerProfilesClient(std::unique_ptr<Bus> bus);
  std::unique_ptr<Bus> bus_;
};

// Low Power Mode as the active profile being power-saver. Once observed, the
// profile is kept from the daemon's PropertiesChanged signals, heard on the
// loop; before that each question asks the daemon.
class PowerProfilesLowPowerState final : public SystemLowPowerState {
 public:
  explicit PowerProfilesLowPowerState(MainLoop& loop);
  ~PowerProfilesLowPowerState() override;

  bool isLowPowerModeEnabled() const override;
  void observeChanges(std::function<void()> onChange) override;

 private:
  void profileChanged(std::optional<std::string> profile);

  MainLoop& loop_;  // non-owned
  std::unique_ptr<PowerProfilesClient> client_;
  std::unique_ptr<PowerProfilesClient> listener_;  // signals only
  std::optional<std::string> activeProfile_;       // while listening
  std::function<void()> onChange_;
};

}  // namespace voltaro
