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

  // Starts listening for the daemon's property changes; false on failure.
  bool listenForChanges();
  // Waits up to `timeoutSeconds` for the daemon's properties to change
  // (listening from then on, if not yet): whether they did, or none when the
  // bus failed.
  std::optional<bool> waitForChange(double timeoutSeconds);

 private:
  struct Bus;
  explicit PowerProfilesClient(std::unique_ptr<Bus> bus);
  std::unique_ptr<Bus> bus_;
};

// Low Power Mode as the active profile being power-saver. Changes are watched
// in the loop's background work, one wait of `watchRoundSeconds` at a time.
class PowerProfilesLowPowerState final : public SystemLowPowerState {
 public:
  explicit PowerProfilesLowPowerState(MainLoop& loop, double watchRoundSeconds = 60);
  ~PowerProfilesLowPowerState() override;

  bool isLowPowerModeEnabled() const override;
  void observeChanges(std::function<void()> onChange) override;

 private:
  void watch();

  MainLoop& loop_;  // non-owned
  double watchRoundSeconds_;
  std::unique_ptr<PowerProfilesClient> client_;
  std::shared_ptr<PowerProfilesClient> watcher_;
  std::function<void()> onChange_;
  bool isWatching_ = false;
  Lifetime lifetime_;
};

}  // namespace voltaro
