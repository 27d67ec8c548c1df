/*
 * Makes blocking method calls over sd-bus and unpacks the replies into plain maps and vectors. A
 * public SystemBus method goes through callMethod, then a reader walks the reply container by
 * container and copies what it finds. The helpers report failure as a negative errno; the public
 * methods turn that into text in lastError_ and an empty optional. Results own their strings, so
 * they outlive the reply they were read from.
 */
#include "linux/accessories/BusProperties.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace voltaro {
namespace {

// Tools must answer well within the reader's 10-second limit.
constexpr std::uint64_t kCallTimeoutMicroseconds = 4'000'000;

// Drops one message reference at scope end, so early returns need no cleanup; unref accepts null,
// which covers a call that never produced a message. Pass it by reference: a copy would drop the
// same reference twice.
struct MessageRef {
  sd_bus_message* message = nullptr;
  ~MessageRef() { sd_bus_message_unref(message); }
};

// Frees the strings sd-bus may have allocated for an error, so its message must be copied before
// the scope ends.
struct ErrorRef {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~ErrorRef() { sd_bus_error_free(&error); }
};

// Reads one variant's value into `out` under `key`; skips types we do not read.
int readVariant(sd_bus_message* m, const std::string& key, BusProperties& out) {
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, nullptr, &contents);
  if (r < 0) return r;
  // A variant holding one basic value has a one-letter signature such as "s". Longer ones such as
  // "as" are skipped whole, which leaves the read position at the end of the entry, where
  // readProperties expects it.
  if (contents == nullptr || std::strlen(contents) != 1) return sd_bus_message_skip(m, "v");
  if ((r = sd_bus_message_enter_container(m, 'v', contents)) < 0) return r;
  switch (contents[0]) {
    case 's':
    case 'o': {
      const char* value = nullptr;
      // `value` points into the message's own memory; the assignment copies the text.
      if ((r = sd_bus_message_read_basic(m, contents[0], &value)) >= 0) out.strings[key] = value;
      break;
    }
    case 'b': {
      // sd-bus stores a boolean as an int, so reading into a bool would write past it.
      int value = 0;
      if ((r = sd_bus_message_read_basic(m, 'b', &value)) >= 0) out.booleans[key] = value != 0;
      break;
    }
    // sd_bus_message_read_basic writes through an untyped pointer, so each case needs a variable
    // of exactly the wire type's width. The value is widened to 64 bits only afterwards, which
    // keeps the sign of 'n', 'i' and 'x'.
    case 'y': { std::uint8_t v = 0; if ((r = sd_bus_message_read_basic(m, 'y', &v)) >= 0) out.integers[key] = v; break; }
    case 'n': { std::int16_t v = 0; if ((r = sd_bus_message_read_basic(m, 'n', &v)) >= 0) out.integers[key] = v; break; }
    case 'q': { std::uint16_t v = 0; if ((r = sd_bus_message_read_basic(m, 'q', &v)) >= 0) out.integers[key] = v; break; }
    case 'i': { std::int32_t v = 0; if ((r = sd_bus_message_read_basic(m, 'i', &v)) >= 0) out.integers[key] = v; break; }
    case 'u': { std::uint32_t v = 0; if ((r = sd_bus_message_read_basic(m, 'u', &v)) >= 0) out.integers[key] = v; break; }
    case 'x': { std::int64_t v = 0; if ((r = sd_bus_message_read_basic(m, 'x', &v)) >= 0) out.integers[key] = v; break; }
    case 'd': { double v = 0; if ((r = sd_bus_message_read_basic(m, 'd', &v)) >= 0) out.doubles[key] = v; break; }
    default:
      // The variant is already entered here, so its content is skipped by its own type. Leaving a
      // container with unread content fails, so the exit below depends on this skip.
      r = sd_bus_message_skip(m, contents);
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// a{sv}
int readProperties(sd_bus_message* m, BusProperties& out) {
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  // Entering gives a positive number for an entry, 0 at the end of the array and a negative errno
  // on failure. The loop stops on both of the last two, and the check after it tells them apart.
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read_basic(m, 's', &key)) < 0) return r;
    if ((r = readVariant(m, key, out)) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// a{oa{sa{sv}}}
int readManagedObjects(sd_bus_message* m, ManagedObjects& out) {
  int r = sd_bus_message_enter_container(m, 'a', "{oa{sa{sv}}}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "oa{sa{sv}}")) > 0) {
    const char* path = nullptr;
    if ((r = sd_bus_message_read_basic(m, 'o', &path)) < 0) return r;
    // Creates the entry even when the object lists no interfaces, so such a path still appears in
    // the result, with an empty map.
    auto& interfaces = out[path];
    if ((r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
      const char* interface = nullptr;
      if ((r = sd_bus_message_read_basic(m, 's', &interface)) < 0) return r;
      if ((r = readProperties(m, interfaces[interface])) < 0) return r;
      if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    // Closes from the inside out: first the array of interfaces, then this object's dictionary
    // entry.
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// The maps compare with std::less<>, so a string_view is looked up without building a std::string.
// The value is returned as a copy.
template <typename Map>
auto lookup(const Map& map, std::string_view key) -> std::optional<typename Map::mapped_type> {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Each accessor searches one map and converts nothing: a value sent as the double 55.0 is found by
// number(), while integer() gives none for it.
std::optional<std::string> BusProperties::string(std::string_view key) const { return lookup(strings, key); }
std::optional<std::int64_t> BusProperties::integer(std::string_view key) const { return lookup(integers, key); }
std::optional<double> BusProperties::number(std::string_view key) const { return lookup(doubles, key); }
std::optional<bool> BusProperties::boolean(std::string_view key) const { return lookup(booleans, key); }

std::unique_ptr<SystemBus> SystemBus::open(std::string& error) {
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_system(&bus);
  if (r < 0) {
    error = std::string("cannot connect to the system bus: ") + std::strerror(-r);
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique; from here the SystemBus owns the
  // connection.
  return std::unique_ptr<SystemBus>(new SystemBus(bus));
}

SystemBus::~SystemBus() { sd_bus_flush_close_unref(bus_); }

namespace {

// Calls a method without arguments; the reply is left at its start.
int callMethod(sd_bus* bus, const char* service, const char* path, const char* interface, const char* method,
               const char* argument, MessageRef& reply, std::string& error) {
  MessageRef call;
  int r = sd_bus_message_new_method_call(bus, &call.message, service, path, interface, method);
  // `r` carries the first failure down the chain: once a step fails, the later ones are skipped. A
  // non-null `argument` becomes the call's single string.
  if (r >= 0 && argument != nullptr) r = sd_bus_message_append_basic(call.message, 's', argument);
  ErrorRef callError;
  if (r >= 0) r = sd_bus_call(bus, call.message, kCallTimeoutMicroseconds, &callError.error, &reply.message);
  if (r < 0) {
    // Prefers the text that came with the bus error and falls back to the errno's. Both are copied
    // into `error` before callError is freed.
    error = std::string(service) + " " + method + ": " +
            (callError.error.message != nullptr ? callError.error.message : std::strerror(-r));
  }
  return r;
}

}  // namespace

// lastError_ is written only on failure and not cleared on success, so its text is meaningful only
// right after a call gave none.
std::optional<ManagedObjects> SystemBus::managedObjects(const char* service, const char* path) {
  MessageRef reply;
  if (callMethod(bus_, service, path, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr, reply,
                 lastError_) < 0) {
    return std::nullopt;
  }
  ManagedObjects objects;
  // A reply that breaks off midway gives none; the objects read so far are dropped.
  if (const int r = readManagedObjects(reply.message, objects); r < 0) {
    lastError_ = std::string("unexpected reply from ") + service + ": " + std::strerror(-r);
    return std::nullopt;
  }
  return objects;
}

std::optional<std::vector<std::string>> SystemBus::objectPaths(const char* service, const char* path,
                                                               const char* interface, const char* method) {
  MessageRef reply;
  if (callMethod(bus_, service, path, interface, method, nullptr, reply, lastError_) < 0) return std::nullopt;
  std::vector<std::string> paths;
  // A failed enter skips the loop and reaches the error check below. An empty array ends the loop
  // at once with 0 and gives an empty vector, which is distinct from none.
  int r = sd_bus_message_enter_container(reply.message, 'a', "o");
  const char* item = nullptr;
  while (r >= 0 && (r = sd_bus_message_read_basic(reply.message, 'o', &item)) > 0) paths.emplace_back(item);
  if (r < 0) {
    lastError_ = std::string("unexpected reply from ") + service + ": " + std::strerror(-r);
    return std::nullopt;
  }
  return paths;
}

std::optional<BusProperties> SystemBus::allProperties(const char* service, const char* path, const char* interface) {
  MessageRef reply;
  // GetAll takes the wanted interface's name as its one argument.
  if (callMethod(bus_, service, path, "org.freedesktop.DBus.Properties", "GetAll", interface, reply, lastError_) < 0) {
    return std::nullopt;
  }
  BusProperties properties;
  if (const int r = readProperties(reply.message, properties); r < 0) {
    lastError_ = std::string("unexpected reply from ") + service + ": " + std::strerror(-r);
    return std::nullopt;
  }
  return properties;
}

}  // namespace voltaro
