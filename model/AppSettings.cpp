/*
 * Writes the settings as ordered JSON and reads them back. Reading starts from default settings
 * and replaces members as their keys turn up. The two collections go through helpers that fail as
 * a whole on their first bad element, while errors in the plain flags gather in the decoder, which
 * is asked for its verdict at the end.
 */
#include "model/AppSettings.h"

#include "base/Json.h"

namespace voltaro {
namespace {

// Repeated devices collapse in the set. An empty array is a valid empty set, distinct from the
// none that means failure.
std::optional<std::set<DeviceKind>> devicesFromJson(const Json& json) {
  if (!json.is_array()) return std::nullopt;
  std::set<DeviceKind> devices;
  for (const auto& item : json) {
    if (!item.is_string()) return std::nullopt;
    const auto kind = deviceKindFromRawText(item.get_ref<const std::string&>());
    if (!kind) return std::nullopt;
    devices.insert(*kind);
  }
  return devices;
}

std::optional<HiddenAccessories> hiddenAccessoriesFromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  HiddenAccessories hidden;
  for (const auto& [key, value] : json.items()) {
    if (!value.is_string()) return std::nullopt;
    hidden[key] = value.get<std::string>();
  }
  return hidden;
}

}  // namespace

OrderedJson toJson(const AppSettings& settings) {
  OrderedJson devices = OrderedJson::array();
  // The set iterates in enum order, so hiding the Mac and then the iPhone still writes
  // ["iphone","mac"].
  for (const DeviceKind kind : settings.hiddenDevices) devices.push_back(std::string(rawText(kind)));
  OrderedJson hidden = OrderedJson::object();
  for (const auto& [key, name] : settings.hiddenAccessories) hidden[key] = name;

  OrderedJson json = OrderedJson::object();
  json["hiddenDevices"] = std::move(devices);
  json["showsAccessories"] = settings.showsAccessories;
  json["hiddenAccessories"] = std::move(hidden);
  json["notifiesWhenLow"] = settings.notifiesWhenLow;
  json["notifiesWhenFull"] = settings.notifiesWhenFull;
  return json;
}

std::optional<AppSettings> settingsFromJson(const Json& json) {
  JsonDecoder decoder(json);
  AppSettings settings;
  if (const auto devices = decoder.optional<Json>("hiddenDevices")) {
    // The key is present here, so a failed decode must reject the document instead of passing for
    // a missing key.
    auto decoded = devicesFromJson(*devices);
    if (!decoded) return std::nullopt;
    settings.hiddenDevices = std::move(*decoded);
  }
  if (const auto hidden = decoder.optional<Json>("hiddenAccessories")) {
    auto decoded = hiddenAccessoriesFromJson(*hidden);
    if (!decoded) return std::nullopt;
    settings.hiddenAccessories = std::move(*decoded);
  }
  settings.showsAccessories = decoder.optional<bool>("showsAccessories").value_or(true);
  settings.notifiesWhenLow = decoder.optional<bool>("notifiesWhenLow").value_or(true);
  settings.notifiesWhenFull = decoder.optional<bool>("notifiesWhenFull").value_or(true);
  // Has to follow the last read: a flag of the wrong type has already become true through
  // `value_or`, and only this check tells it from a missing one.
  if (!decoder.ok()) return std::nullopt;
  return settings;
}

}  // namespace voltaro
