#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonFwd.h"
#include "base/Time.h"
#include "model/Accessory.h"

namespace voltaro {

struct BatteryReading;  // model/BatteryReading.h

// A battery the desktop already knows about: a phone paired in KDE Connect,
// or a peripheral UPower lists that Bluetooth does not (a mouse behind a
// receiver, a controller on USB). A second source of rows beside the
// accessories; any number of them, two phones included.
struct DesktopDevice {
  // What it is; decides its symbol. Text forms in kDesktopKindTexts.
  enum class Kind : std::uint8_t {
    phone,
    tablet,
    headphones,
    speaker,
    keyboard,
    mouse,
    trackpad,
    gameController,
    pencil,
    other,
  };

  // Stable across restarts and renames: "kdeconnect:<device id>",
  // "upower:<native path>". Also its history key and, in the settings'
  // hidden list, its key.
  std::string id;
  std::string name;
  Kind kind = Kind::other;
  std::optional<std::int64_t> level;  // percent, 0–100; none while unknown
  bool isCharging = false;
  bool isReachable = true;     // false: the last reading, kept while it is under a day old
  AbsoluteTime updatedAt = 0;  // when that reading arrived

  bool operator==(const DesktopDevice&) const = default;
};

// Unreachable devices are no longer listed once their reading is this old.
inline constexpr double kDesktopDeviceKeptSeconds = 86400;

std::string_view kindText(DesktopDevice::Kind kind);
std::optional<DesktopDevice::Kind> desktopKindFromText(std::string_view text);

// The symbol its row shows: "iphone" for a phone, "ipad" for a tablet, the
// accessory symbols for the rest.
std::string_view symbolName(const DesktopDevice& device);

// Its reading: charging (full at 100), else on battery; none without a level.
// (In DesktopDeviceReading.cpp, beside the charge states.)
std::optional<BatteryReading> desktopReading(const DesktopDevice& device);

// Whether a row shows it at `now`: reachable, or last heard under a day ago.
bool isListed(const DesktopDevice& device, AbsoluteTime now);

// Phones and tablets first, then by name as a file browser sorts; stable.
void sortForListing(std::vector<DesktopDevice>& devices);

// `choices` with one for each device (replacing a choice of the same id),
// shown unless its id is hidden, sorted by name as accessory choices are.
std::vector<AccessoryChoice> withDesktopChoices(std::vector<AccessoryChoice> choices,
                                                const std::vector<DesktopDevice>& devices,
                                                const HiddenAccessories& hidden);

// {"id", "name", "kind": text, "level"?, "isCharging", "isReachable",
// "updatedAt"}; an unknown kind or a missing key fails.
OrderedJson toJson(const DesktopDevice& device);
std::optional<DesktopDevice> desktopDeviceFromJson(const Json& json);

}  // namespace voltaro
