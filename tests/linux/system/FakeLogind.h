/*
 * Lets tests add login sessions to a mock logind and change them while other processes query it.
 * The sessions live in the mock, not here: each change opens its own bus connection, makes one
 * call and closes it again. A session has to be added before its flags can be set, since setFlag
 * addresses the session's own object.
 */
#pragma once

#include <sys/types.h>
#include <systemd/sd-bus.h>

#include <string>

#include "tests/linux/system/PrivateSystemBus.h"

namespace voltaro::testing {

// python3-dbusmock's logind on a private system bus, with sessions added and
// changed through the mock's own methods.
class FakeLogind {
 public:
  explicit FakeLogind(const std::filesystem::path& folder) : bus_(folder, "logind") {}

  bool started() const { return !bus_.address().empty(); }

  // Adds session `id` of `uid` on seat0; waits for the mock to come up.
  bool addSession(const std::string& id, uid_t uid, bool active, bool remote = false) {
    // The call itself is the readiness check: it fails until the mock answers, and is repeated
    // until it succeeds or waitFor gives up. Remote is set afterwards because AddSession takes no
    // such argument.
    if (!waitFor([&] { return call("/org/freedesktop/login1", "AddSession", id, uid, active); })) return false;
    return !remote || setFlag(id, "Remote", true);
  }
  bool setFlag(const std::string& id, const char* name, bool value) {
    return update("/org/freedesktop/login1/session/" + id, name, value);
  }

 private:
  bool call(const char* path, const char* method, const std::string& id, uid_t uid, bool active) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The signature stands for id, seat, uid, user name and active. A D-Bus boolean is passed as
    // an int in the variable arguments, hence the cast.
    const int result = sd_bus_call_method(bus, "org.freedesktop.login1", path, "org.freedesktop.DBus.Mock", method,
                                          &error, nullptr, "ssusb", id.c_str(), "seat0",
                                          static_cast<std::uint32_t>(uid), "user", static_cast<int>(active));
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return result >= 0;
  }
  bool update(const std::string& path, const char* name, bool value) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The dictionary "a{sv}" is written as its entry count, 1, then the key, the type of the
    // variant and its value.
    const int result = sd_bus_call_method(bus, "org.freedesktop.login1", path.c_str(), "org.freedesktop.DBus.Mock",
                                          "UpdateProperties", &error, nullptr, "sa{sv}",
                                          "org.freedesktop.login1.Session", 1, name, "b", static_cast<int>(value));
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return result >= 0;
  }

  PrivateSystemBus bus_;
};

}  // namespace voltaro::testing
