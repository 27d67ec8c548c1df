#include "linux/hub/SecretServicePresence.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace voltaro {
namespace {

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

// The bus daemon's answer to `method` about the secrets name; none when it
// gave none.
std::optional<bool> askBus(sd_bus* bus, const char* method) {
  sd_bus_message* reply = nullptr;
  std::optional<bool> answer;
  if (std::strcmp(method, "NameHasOwner") == 0) {
    int has = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                           nullptr, &reply, "s", kSecretServiceName) >= 0 &&
        sd_bus_message_read(reply, "b", &has) >= 0) {
      answer = has != 0;
    }
  } else {
    char** names = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                           nullptr, &reply, "") >= 0 &&
        sd_bus_message_read_strv(reply, &names) >= 0) {
      answer = false;
      for (char** name = names; name != nullptr && *name != nullptr; ++name) {
        answer = *answer || std::strcmp(*name, kSecretServiceName) == 0;
        std::free(*name);
      }
      std::free(static_cast<void*>(names));
    }
  }
  sd_bus_message_unref(reply);
  return answer;
}

}  // namespace

std::optional<std::string> missingSecretService() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return std::nullopt;
  std::optional<std::string> missing;
  if (sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds) >= 0 &&
      askBus(bus, "NameHasOwner") == false && askBus(bus, "ListActivatableNames") == false) {
    missing = std::string("nobody owns ") + kSecretServiceName + " and the session bus can't start it";
  }
  sd_bus_flush_close_unref(bus);
  return missing;
}

}  // namespace voltaro
