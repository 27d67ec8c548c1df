#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "accessories/AccessorySource.h"
#include "accessories/DesktopDeviceSource.h"
#include "base/MainLoop.h"
#include "model/DesktopDevice.h"

// UPower's peripheral batteries as desktop devices.

namespace voltaro {

// UPower's device types (org.freedesktop.UPower.Device "Type").
namespace upower {
inline constexpr unsigned kMouse = 5;
inline constexpr unsigned kKeyboard = 6;
inline constexpr unsigned kPhone = 8;
inline constexpr unsigned kTablet = 10;
inline constexpr unsigned kGamingInput = 12;
inline constexpr unsigned kPen = 13;
inline constexpr unsigned kTouchpad = 14;
inline constexpr unsigned kHeadset = 17;
inline constexpr unsigned kSpeakers = 18;
inline constexpr unsigned kHeadphones = 19;
}  // namespace upower

DesktopDevice::Kind kindFromUpowerType(unsigned type);

// The desktop device of one UPower peripheral whose listing entry is
// `entry`: its reading dated now on `loop` when it moved (kept from
// `previous` otherwise), or by UPower's "UpdateTime" without a loop.
DesktopDevice peripheralFrom(const QString& path, const QVariantMap& properties, const PowerListingEntry& entry,
                             const std::optional<DesktopDevice>& previous, const MainLoop* loop);

struct UpowerCandidate {
  const DesktopDevice* device;
  std::string address;  // the Bluetooth address UPower names, if any
};

// The candidates no Bluetooth device accounts for, by address or by name;
// those without a level are left out too.
std::vector<DesktopDevice> unmatched(const std::vector<UpowerCandidate>& candidates,
                                     const std::vector<const BluetoothDevice*>& bluetooth);

}  // namespace voltaro

namespace voltaro {

class BluezUpowerSource;

// The unmatched peripherals of a BluezUpowerSource, which outlives it.
class UpowerPeripheralSource final : public DesktopDeviceSource {
 public:
  explicit UpowerPeripheralSource(BluezUpowerSource& source) : source_(source) {}
  std::vector<DesktopDevice> current() const override;
  void observeChanges(std::function<void()> onChange) override;

 private:
  BluezUpowerSource& source_;  // non-owned
};

}  // namespace voltaro
