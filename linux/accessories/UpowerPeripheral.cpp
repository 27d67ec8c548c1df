/*
 * Turns UPower's properties into desktop devices and picks those worth listing beside the
 * Bluetooth ones. peripheralFrom builds one device and carries over the time of the previous
 * reading when nothing moved; unmatched then drops devices that a Bluetooth record already covers.
 * UpowerPeripheralSource holds no list of its own: it asks the shared BluezUpowerSource for the
 * result and registers its listener there.
 */
#include "linux/accessories/UpowerPeripheral.h"

#include <set>

#include "base/Time.h"
#include "model/Accessory.h"

namespace voltaro {
namespace {


}  // namespace

// Types not named here become other, which makes peripheralFrom try the device's name instead.
DesktopDevice::Kind kindFromUpowerType(unsigned type) {
  using Kind = DesktopDevice::Kind;
  switch (type) {
    case upower::kMouse:
      return Kind::mouse;
    case upower::kKeyboard:
      return Kind::keyboard;
    case upower::kPhone:
      return Kind::phone;
    case upower::kTablet:
      return Kind::tablet;
    case upower::kGamingInput:
      return Kind::gameController;
    case upower::kPen:
      return Kind::pencil;
    case upower::kTouchpad:
      return Kind::trackpad;
    case upower::kHeadset:
    case upower::kHeadphones:
      return Kind::headphones;
    case upower::kSpeakers:
      return Kind::speaker;
    default:
      return Kind::other;
  }
}

DesktopDevice peripheralFrom(const QString& path, const QVariantMap& properties, const PowerListingEntry& entry,
                             const std::optional<DesktopDevice>& previous, const MainLoop* loop) {
  DesktopDevice device;
  const QString serial = properties.value(QStringLiteral("Serial")).toString();
  const QString nativePath = properties.value(QStringLiteral("NativePath")).toString();
  // Picks the most lasting identifier for the id, with the object path as the last resort. Serial
  // "AB12" gives "upower:AB12"; with no serial the native path follows the prefix.
  const QString stable = !serial.isEmpty() ? serial : (!nativePath.isEmpty() ? nativePath : path);
  device.id = "upower:" + stable.toStdString();
  device.name = entry.name;
  device.kind = kindFromUpowerType(properties.value(QStringLiteral("Type")).toUInt());
  if (device.kind == DesktopDevice::Kind::other) {
    // UPower's own word is vague ("bluetooth generic", "other"): try the name.
    switch (guessKind(entry.name)) {
      case Accessory::Kind::headphones:
        device.kind = DesktopDevice::Kind::headphones;
        break;
      case Accessory::Kind::speaker:
        device.kind = DesktopDevice::Kind::speaker;
        break;
      case Accessory::Kind::keyboard:
        device.kind = DesktopDevice::Kind::keyboard;
        break;
      case Accessory::Kind::mouse:
        device.kind = DesktopDevice::Kind::mouse;
        break;
      case Accessory::Kind::trackpad:
        device.kind = DesktopDevice::Kind::trackpad;
        break;
      case Accessory::Kind::gameController:
        device.kind = DesktopDevice::Kind::gameController;
        break;
      case Accessory::Kind::pencil:
        device.kind = DesktopDevice::Kind::pencil;
        break;
      case Accessory::Kind::other:
        break;
    }
  }
  device.level = entry.level;
  device.isCharging = entry.isCharging;
  device.isReachable = true;
  // Only a new level or charging state counts as a new reading. Going from 80 to 80 keeps the old
  // time, while 80 to 79 or plugging in takes a new one.
  const bool moved = !previous || previous->level != device.level || previous->isCharging != device.isCharging;
  if (!moved) {
    device.updatedAt = previous->updatedAt;
  } else if (loop != nullptr) {
    device.updatedAt = loop->now();
  } else {
    // UPower gives this time in seconds since 1970.
    device.updatedAt = absoluteFromUnix(properties.value(QStringLiteral("UpdateTime")).toDouble());
  }
  return device;
}

std::vector<DesktopDevice> unmatched(const std::vector<UpowerCandidate>& candidates,
                                     const std::vector<const BluetoothDevice*>& bluetooth) {
  std::set<std::string> addresses;
  std::set<std::string> names;
  for (const BluetoothDevice* device : bluetooth) {
    if (!device->address.empty()) addresses.insert(device->address);
    // Names go through matchKey on both sides, so the two services' spellings are compared in the
    // same form.
    names.insert(matchKey(device->name));
  }
  std::vector<DesktopDevice> result;
  for (const UpowerCandidate& candidate : candidates) {
    // A candidate without a level has no reading to show. The rest are checked by address and then
    // by name, so one with no address is still dropped when a Bluetooth device shares its name.
    if (!candidate.device->level) continue;
    if (!candidate.address.empty() && addresses.contains(candidate.address)) continue;
    if (names.contains(matchKey(candidate.device->name))) continue;
    result.push_back(*candidate.device);
  }
  return result;
}

}  // namespace voltaro

#include "linux/accessories/BluezUpowerSource.h"

namespace voltaro {

std::vector<DesktopDevice> UpowerPeripheralSource::current() const { return source_.unmatchedPeripherals(); }

void UpowerPeripheralSource::observeChanges(std::function<void()> onChange) {
  // The source keeps a single peripheral listener, so a second call replaces the first.
  source_.observePeripherals(std::move(onChange));
}

}  // namespace voltaro
