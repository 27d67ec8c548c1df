#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus;

namespace voltaro {

// A D-Bus property map (a{sv}) reduced to the value types the accessory tools
// read; values of other types are left out.
struct BusProperties {
  std::map<std::string, std::string, std::less<>> strings;     // s, o
  std::map<std::string, std::int64_t, std::less<>> integers;  // y, n, q, i, u, x
  std::map<std::string, double, std::less<>> doubles;
  std::map<std::string, bool, std::less<>> booleans;

  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
};

// Object path → interface → properties, as ObjectManager.GetManagedObjects gives them.
using ManagedObjects = std::map<std::string, std::map<std::string, BusProperties>>;

// Blocking calls on the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set), for
// the command-line tools. Every call gives none on failure, with the reason in
// lastError().
class SystemBus {
 public:
  static std::unique_ptr<SystemBus> open(std::string& error);
  ~SystemBus();
  SystemBus(const SystemBus&) = delete;
  SystemBus& operator=(const SystemBus&) = delete;

  std::optional<ManagedObjects> managedObjects(const char* service, const char* path);
  // A method that takes nothing and returns an array of object paths.
  std::optional<std::vector<std::string>> objectPaths(const char* service, const char* path, const char* interface,
                                                      const char* method);
  std::optional<BusProperties> allProperties(const char* service, const char* path, const char* interface);
  const std::string& lastError() const { return lastError_; }

 private:
  explicit SystemBus(sd_bus* bus) : bus_(bus) {}
  sd_bus* bus_;
  std::string lastError_;
};

}  // namespace voltaro
