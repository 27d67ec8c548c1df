#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/Files.h"
#include "tests/linux/system/ChildProcess.h"
#include "tests/support/PrivateSessionBus.h"

namespace voltaro::testing {

// A private bus standing in for the system bus (DBUS_SYSTEM_BUS_ADDRESS points
// at it while this lives), with a python3-dbusmock template on it.
class PrivateSystemBus {
 public:
  PrivateSystemBus(const std::filesystem::path& folder, const std::string& dbusmockTemplate) {
    std::filesystem::path addressFile = folder / "bus-address";
    int fd = ::open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", kPrivateSessionBusArgument, "--nofork", "--print-address=1"}, fd);
    ::close(fd);
    if (!waitFor([&] { return readFile(addressFile).value_or("").find('\n') != std::string::npos; })) return;
    address_ = *readFile(addressFile);
    address_.pop_back();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    mock_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--template", dbusmockTemplate});
  }
  ~PrivateSystemBus() {
    mock_.reset();
    bus_.reset();
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  // Empty when the bus did not start.
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<ChildProcess> bus_;
  std::unique_ptr<ChildProcess> mock_;
  std::string address_;
};

}  // namespace voltaro::testing
