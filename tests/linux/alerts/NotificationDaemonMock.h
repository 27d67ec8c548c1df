#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace voltaro::testing {

// A private D-Bus daemon, and on it python3-dbusmock's notification daemon
// template when started. Everything is stopped at destruction. Waits are bounded.
class NotificationDaemonMock {
 public:
  // One method call the mock saw, its arguments rendered as text:
  // strings as they are, numbers in decimal, "as" as [a,b], "a{sv}" as {k=v,…}.
  struct Call {
    std::string method;
    std::vector<std::string> args;
  };

  NotificationDaemonMock();  // starts the bus only
  ~NotificationDaemonMock();
  NotificationDaemonMock(const NotificationDaemonMock&) = delete;
  NotificationDaemonMock& operator=(const NotificationDaemonMock&) = delete;

  // Empty when the bus daemon did not start.
  const std::string& address() const { return address_; }
  // Starts the notification server; false when it did not appear in time.
  bool startServer();
  // Stops it; returns once the bus has seen its name go (false if it did not in time).
  bool stopServer();
  // The calls the server recorded, in order; none when it could not be asked.
  std::optional<std::vector<Call>> calls() const;

 private:
  bool waitForServer(bool present) const;

  pid_t busPid_ = -1;
  pid_t serverPid_ = -1;
  std::string address_;
};

}  // namespace voltaro::testing
