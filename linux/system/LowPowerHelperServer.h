#pragma once

#include <filesystem>
#include <string>

#include "linux/system/HelperEndpoint.h"

namespace voltaro {

struct LowPowerHelperSettings {
  HelperEndpoint endpoint;
  std::filesystem::path toolPath;         // the power tool run for setLowPowerMode
  std::filesystem::path powerSupplyRoot;  // where the charge threshold is looked for

  bool operator==(const LowPowerHelperSettings&) const = default;
};

// The installed helper: the installed endpoint, tool and /sys/class/power_supply.
LowPowerHelperSettings installedHelperSettings();

// The helper role ("--low-power-helper"). Serves the socket handed over by the
// service manager (socket activation), or binds `endpoint.socketPath` itself
// when started without one, and answers each request of a client that passes
// `endpoint.clientRule`. Runs until the process is stopped; returns an exit
// status only when it cannot listen.
int runLowPowerHelper(const LowPowerHelperSettings& settings);

}  // namespace voltaro
