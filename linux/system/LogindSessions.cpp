/*
 * Decides over D-Bus whether a user sits at this computer. Each check opens its own bus
 * connection, has logind list the sessions, keeps the object paths of those the user owns and
 * reads their properties until one session fits. A failure to connect or to get the list ends as a
 * refusal text.
 */
#include "linux/system/LogindSessions.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

namespace voltaro {
namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kSession = "org.freedesktop.login1.Session";
// A request waits for logind at most this long; a hung bus refuses it.
constexpr std::uint64_t kCallTimeoutInMicroseconds = 5'000'000;

// sd-bus returns errors as negative errno values, hence the minus; the bus's own message is
// preferred when there is one.
std::string describe(int result, const sd_bus_error& error) {
  if (sd_bus_error_is_set(&error) && error.message != nullptr) return error.message;
  return std::strerror(-result);
}

struct Bus {
  ~Bus() { sd_bus_flush_close_unref(bus); }
  sd_bus* bus = nullptr;
};

// The object paths of `uid`'s sessions; an error text when logind can't say.
std::variant<std::vector<std::string>, std::string> sessionsOf(sd_bus* bus, uid_t uid) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int result = sd_bus_call_method(bus, kLogind, kManagerPath, kManager, "ListSessions", &error, &reply, "");
  // Taken before the error is freed, since the message belongs to it.
  std::string failure = result < 0 ? describe(result, error) : "";
  sd_bus_error_free(&error);
  if (result < 0) return failure;
  std::vector<std::string> paths;
  result = sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(susso)");
  // A read gives 0 at the end of the array and a negative value on a malformed entry; the check
  // after the loop tells them apart.
  while (result > 0) {
    const char* id = nullptr;
    std::uint32_t owner = 0;
    const char* name = nullptr;
    const char* seat = nullptr;
    const char* path = nullptr;
    result = sd_bus_message_read(reply, "(susso)", &id, &owner, &name, &seat, &path);
    // path points into the reply, so it is copied before the reply is released.
    if (result > 0 && owner == uid) paths.emplace_back(path);
  }
  sd_bus_message_unref(reply);
  if (result < 0) return std::string("logind's session list is malformed");
  return paths;
}

std::optional<bool> flag(sd_bus* bus, const std::string& session, const char* name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // sd-bus stores a D-Bus boolean as an int, so a bool here would be too small.
  int value = 0;
  const int result = sd_bus_get_property_trivial(bus, kLogind, session.c_str(), kSession, name, &error, 'b', &value);
  sd_bus_error_free(&error);
  if (result < 0) return std::nullopt;
  return value != 0;
}

}  // namespace

std::optional<std::string> checkActiveLocalSession(uid_t uid) {
  Bus bus;
  if (const int result = sd_bus_open_system(&bus.bus); result < 0) {
    return std::string("couldn't reach logind: ") + std::strerror(-result);
  }
  sd_bus_set_method_call_timeout(bus.bus, kCallTimeoutInMicroseconds);
  auto sessions = sessionsOf(bus.bus, uid);
  if (const auto* failure = std::get_if<std::string>(&sessions)) return "couldn't ask logind: " + *failure;
  // One fitting session is enough: a user with a remote login and an active desktop passes through
  // the desktop. An unreadable flag equals neither true nor false.
  for (const std::string& session : std::get<std::vector<std::string>>(sessions)) {
    // A session that vanished meanwhile, or can't be read, counts for nothing.
    if (flag(bus.bus, session, "Active") == true && flag(bus.bus, session, "Remote") == false) return std::nullopt;
  }
  return "user " + std::to_string(uid) + " has no active local session";
}

}  // namespace voltaro
