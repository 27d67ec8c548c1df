#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "model/Accessory.h"
#include "model/BatteryReading.h"
#include "model/DeviceKind.h"

namespace voltaro {

// Remembers, per subject ("iphone", "accessory.magic mouse"), whether it is
// low and whether it is full, and turns fresh readings into new alerts and
// notifications to withdraw. Pure; both checks update `memories`.
struct BatteryAlerts {
  struct Memory {
    bool isLow = false;   // alerted low; clears at 25
    bool isFull = false;  // seen full; clears at 90
    bool operator==(const Memory&) const = default;
  };

  struct Alert {
    enum class Kind { low, full };
    Kind kind = Kind::low;
    std::string subject;
    std::string name;  // shown in the title
    std::int64_t level = 0;
    bool operator==(const Alert&) const = default;
  };

  // New alerts in evaluation order, and notification identifiers to withdraw.
  struct Changes {
    std::vector<Alert> alerts;
    std::vector<std::string> withdrawals;
    bool operator==(const Changes&) const = default;
  };

  static constexpr double kFreshnessSeconds = 1800;
  static constexpr std::int64_t kLowLevel = 20;         // at or below: low
  static constexpr std::int64_t kLowClearedLevel = 25;  // at or above: no longer low
  static constexpr std::int64_t kFullClearedLevel = 90; // at or below: no longer full

  // A battery known by an id rather than a kind (a desktop device); its
  // subject is "desktop." followed by the id.
  struct NamedReading {
    std::string id;
    std::string name;  // shown in the title
    BatteryReading reading;
    bool operator==(const NamedReading&) const = default;
  };

  std::map<std::string, Memory> memories;

  Changes checkDevices(const std::map<DeviceKind, BatteryReading>& readings, std::optional<DeviceKind> skippedForLow,
                       AbsoluteTime now);
  Changes checkAccessories(const std::vector<ConnectedAccessory>& accessories, AbsoluteTime now);
  // The devices' rules (low off power, full once full) for each, in order.
  Changes checkNamed(const std::vector<NamedReading>& readings, AbsoluteTime now);

  bool operator==(const BatteryAlerts&) const = default;
};

// "iphone", "ipad", "watch", "mac".
std::string alertSubject(DeviceKind kind);
// "accessory." followed by the name's match key.
std::string accessoryAlertSubject(std::string_view name);
// "desktop." followed by the id.
std::string desktopAlertSubject(std::string_view id);
// "low.iphone", "full.mac", "low.accessory.magic mouse".
std::string notificationIdentifier(BatteryAlerts::Alert::Kind kind, std::string_view subject);

// {"memories":{"iphone":{"isLow":false,"isFull":true},…}}
std::string encodeBatteryAlerts(const BatteryAlerts& alerts);
// None unless every key is present with the right type.
std::optional<BatteryAlerts> decodeBatteryAlerts(std::string_view text);

}  // namespace voltaro
