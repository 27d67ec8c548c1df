#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "coordinator/ModelPorts.h"

namespace voltaro {

// The pretty host name (PRETTY_HOSTNAME in machine-info, where hostnamed
// keeps it) when set, else the kernel's host name; none when both are empty.
class HostComputerName final : public ComputerName {
 public:
  explicit HostComputerName(std::filesystem::path machineInfo = "/etc/machine-info")
      : machineInfo_(std::move(machineInfo)) {}
  std::optional<std::string> name() const override;

 private:
  std::filesystem::path machineInfo_;
};

// PRETTY_HOSTNAME of a machine-info text (an environment-style file:
// KEY=value lines, values optionally quoted); none when missing or empty.
std::optional<std::string> prettyHostName(std::string_view machineInfo);

// Nothing to hold on Linux: no scheduler throttles a background process that
// has work to do, so the call point stays and does nothing.
class NoProcessActivity final : public ProcessActivity {
 public:
  void begin(std::string_view) override {}
};

}  // namespace voltaro
