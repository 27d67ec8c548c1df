/*
 * Walks the JSON report from its controllers through their connected devices to the properties of
 * each device, and converts those into accessories. parseProfilerReport() does the walking and
 * convertDevice() judges one device, with levelFromText() and kindFromMinorType() reading its
 * texts. A wrong outer shape makes the whole report unreadable, while a wrong inner part is
 * skipped and the rest kept. The helpers return pointers into the parsed document, which therefore
 * has to stay alive during the walk.
 */
#include "accessories/ProfilerReport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "base/Json.h"
#include "base/Text.h"

namespace voltaro {
namespace {

constexpr std::string_view kDataTypeKey = "SPBluetoothDataType";
constexpr std::string_view kConnectedKey = "device_connected";
constexpr std::string_view kMinorTypeKey = "device_minorType";
constexpr std::string_view kVendorIdKey = "device_vendorID";
constexpr std::string_view kLevelMainKey = "device_batteryLevelMain";
constexpr std::string_view kLevelLeftKey = "device_batteryLevelLeft";
constexpr std::string_view kLevelRightKey = "device_batteryLevelRight";
constexpr std::string_view kLevelCaseKey = "device_batteryLevelCase";

// The JSON containers as the standard library's, which keeps the optimiser
// from seeing null paths inside the JSON library's own iterators.
using Object = Json::object_t;
using Array = Json::array_t;

// Null stands for a missing key, so the result can go straight into arrayOfObjects(), which
// accepts null.
const Json* member(const Object& object, std::string_view key) {
  const auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &it->second;
}

// A single item that is no object rejects the whole array. Callers rely on this when they take
// each item as an object without checking again. An empty array is returned as such, not as null.
const Array* arrayOfObjects(const Json* value) {
  if (value == nullptr || !value->is_array()) return nullptr;
  const auto& array = value->get_ref<const Array&>();
  for (const auto& item : array) {
    if (!item.is_object()) return nullptr;
  }
  return &array;
}

// Only text is read; a level given as a JSON number counts as none.
std::optional<std::int64_t> levelField(const Object& properties, std::string_view key) {
  const Json* value = member(properties, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return levelFromText(value->get_ref<const std::string&>());
}

std::optional<Accessory> convertDevice(std::string_view key, const Object& properties) {
  Accessory accessory;
  const Json* minorType = member(properties, kMinorTypeKey);
  if (minorType != nullptr && minorType->is_string()) {
    accessory.kind = kindFromMinorType(minorType->get_ref<const std::string&>());
  }
  // A minor type that names no known kind falls back to a guess from the device's name.
  if (accessory.kind == Accessory::Kind::other) accessory.kind = guessKind(key);
  accessory.level = levelField(properties, kLevelMainKey);
  accessory.left = levelField(properties, kLevelLeftKey);
  accessory.right = levelField(properties, kLevelRightKey);
  accessory.chargingCase = levelField(properties, kLevelCaseKey);
  accessory.name = text::trimmed(key);

  const bool hasLevel = accessory.level || accessory.left || accessory.right || accessory.chargingCase;
  // The mere presence of a minor type or vendor identifier is enough, whatever its JSON type. A
  // device with neither and without a readable level is left out.
  const bool identified = minorType != nullptr || member(properties, kVendorIdKey) != nullptr || hasLevel;
  if (accessory.name.empty() || !identified) return std::nullopt;
  return accessory;
}

}  // namespace

std::optional<std::int64_t> levelFromText(std::string_view text) {
  const std::string digits = text::numericCharactersOnly(text);
  if (digits.empty()) return std::nullopt;
  // Other numeric characters ("½", "٣") are kept above but are no decimal digits.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 bits ends here as none, while one that fits is clamped: "250%" gives
  // 100.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return std::clamp<std::int64_t>(value, 0, 100);
}

// The first rule with a word found anywhere in the lowercased text wins, so "Headphones" matches
// through "headphone". A text with both "audio" and "headset" gives headphones, because that rule
// stands before the speaker's.
Accessory::Kind kindFromMinorType(std::string_view minorType) {
  struct Rule {
    std::array<std::string_view, 4> words;
    Accessory::Kind kind;
  };
  // Order matters: trackpads are pointing devices too, and come first.
  static constexpr std::array<Rule, 6> kRules = {{
      {{"headphone", "headset", "hands", "earbud"}, Accessory::Kind::headphones},
      {{"speaker", "audio"}, Accessory::Kind::speaker},
      {{"keyboard"}, Accessory::Kind::keyboard},
      {{"trackpad"}, Accessory::Kind::trackpad},
      {{"mouse", "pointing"}, Accessory::Kind::mouse},
      {{"gamepad", "joystick", "controller"}, Accessory::Kind::gameController},
  }};
  const std::string lower = text::lowercased(minorType);
  for (const auto& rule : kRules) {
    for (const auto word : rule.words) {
      // Rules with fewer than four words leave empty entries in the array. An empty word is found
      // in every text, so without this check the speaker rule would catch whatever the first rule
      // let through.
      if (!word.empty() && lower.find(word) != std::string::npos) return rule.kind;
    }
  }
  return Accessory::Kind::other;
}

std::optional<std::vector<Accessory>> parseProfilerReport(std::string_view bytes) {
  const auto json = parseJson(bytes);
  if (!json || !json->is_object()) return std::nullopt;
  const Array* controllers = arrayOfObjects(member(json->get_ref<const Object&>(), kDataTypeKey));
  // An empty controller list counts as unreadable, which callers can tell from the empty result of
  // a report without connected devices.
  if (controllers == nullptr || controllers->empty()) return std::nullopt;

  std::vector<Accessory> accessories;
  for (const auto& controller : *controllers) {
    const Array* connected = arrayOfObjects(member(controller.get_ref<const Object&>(), kConnectedKey));
    // A controller with no usable device list adds nothing but does not spoil the others.
    if (connected == nullptr) continue;
    for (const auto& device : *connected) {
      for (const auto& [name, properties] : device.get_ref<const Object&>()) {
        if (!properties.is_object()) continue;
        if (auto accessory = convertDevice(name, properties.get_ref<const Object&>())) {
          accessories.push_back(std::move(*accessory));
        }
      }
    }
  }
  return accessories;
}

}  // namespace voltaro
