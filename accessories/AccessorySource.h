#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace voltaro {

// One Bluetooth device as the system's Bluetooth stack knows it.
struct BluetoothDevice {
  std::string name;
  std::string address;
  bool isConnected = false;
  std::optional<std::string> minorType;  // "Keyboard", "Headphones", …
  std::optional<std::string> vendorId;   // "0x004C"
  std::optional<std::int64_t> level;
  std::optional<std::int64_t> left;
  std::optional<std::int64_t> right;
  std::optional<std::int64_t> chargingCase;

  bool operator==(const BluetoothDevice&) const = default;
};

// One peripheral battery of the power listing.
struct PowerListingEntry {
  std::string name;
  std::optional<std::int64_t> level;
  bool isCharging = false;

  bool operator==(const PowerListingEntry&) const = default;
};

// Both sources at one moment.
struct AccessorySourceSet {
  std::vector<BluetoothDevice> devices;
  std::vector<PowerListingEntry> listing;

  bool operator==(const AccessorySourceSet&) const = default;
};

// Where the accessory reader's records come from.
class AccessorySource {
 public:
  virtual ~AccessorySource() = default;
  // One consistent set of both, or none when Bluetooth cannot be read. An
  // unreadable power listing gives an empty listing.
  virtual std::optional<AccessorySourceSet> current() const = 0;
  // `onChange` runs on the main loop when a device's level or connection
  // changed; one listener.
  virtual void observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace voltaro
