/*
 * Asks the session bus, over a private connection, whether org.freedesktop.secrets has an owner or
 * could be started, and returns a reason only when both answers are a definite no. Each question
 * yields an optional, so a bus that gives no answer is kept apart from a plain no. The connection
 * is opened, used and released within the one call.
 */
#include "linux/hub/SecretServicePresence.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace voltaro {
namespace {

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

// Whether the name has an owner now; none when the bus gave no answer.
std::optional<bool> hasOwner(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  int has = 0;
  std::optional<bool> answer;
  if (sd_bus_call_method(bus, kBusName, kBusPath, kBusName, "NameHasOwner", nullptr, &reply, "s", kSecretServiceName) >=
          0 &&
      sd_bus_message_read(reply, "b", &has) >= 0) {
    answer = has != 0;
  }
  sd_bus_message_unref(reply);
  return answer;
}

// Whether the bus can start the name's service; none when it gave no answer.
std::optional<bool> canActivate(sd_bus* bus) {
  sd_bus_message* reply = nullptr;
  char** names = nullptr;
  std::optional<bool> answer;
  if (sd_bus_call_method(bus, kBusName, kBusPath, kBusName, "ListActivatableNames", nullptr, &reply, "") >= 0 &&
      sd_bus_message_read_strv(reply, &names) >= 0) {
    answer = false;
    for (char** name = names; name != nullptr && *name != nullptr; ++name) {
      answer = *answer || std::strcmp(*name, kSecretServiceName) == 0;
      // The array and its strings belong to the caller after the read, so the loop frees each one
      // and must not stop at a match.
      std::free(*name);
    }
    std::free(static_cast<void*>(names));
  }
  sd_bus_message_unref(reply);
  return answer;
}

}  // namespace

std::optional<std::string> missingSecretService() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return std::nullopt;
  std::optional<std::string> missing;
  // An empty optional is not equal to false, so a timeout or a bus error ends in none.
  if (sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds) >= 0 && hasOwner(bus) == false &&
      canActivate(bus) == false) {
    missing = std::string("nobody owns ") + kSecretServiceName + " and the session bus can't start it";
  }
  sd_bus_flush_close_unref(bus);
  return missing;
}

}  // namespace voltaro
