/*
 * Gives desktop devices their text forms, symbols, listing order and JSON, and adds them to the
 * accessory choices. Devices are told apart by id, so a rename changes neither the match nor the
 * hidden state. The kind travels through JSON as text, and one table serves both directions. The
 * functions share no mutable state.
 */
#include "model/DesktopDevice.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/Json.h"
#include "base/Text.h"

namespace voltaro {
namespace {

using Kind = DesktopDevice::Kind;

// These texts are the JSON form: after changing one, JSON written with the old text no longer
// decodes. A kind without a line here would be written as "other".
constexpr std::array<std::pair<Kind, std::string_view>, 10> kKindTexts = {{
    {Kind::phone, "phone"},
    {Kind::tablet, "tablet"},
    {Kind::headphones, "headphones"},
    {Kind::speaker, "speaker"},
    {Kind::keyboard, "keyboard"},
    {Kind::mouse, "mouse"},
    {Kind::trackpad, "trackpad"},
    {Kind::gameController, "gameController"},
    {Kind::pencil, "pencil"},
    {Kind::other, "other"},
}};

bool isHandheld(Kind kind) { return kind == Kind::phone || kind == Kind::tablet; }

}  // namespace

std::string_view kindText(Kind kind) {
  for (const auto& [candidate, text] : kKindTexts) {
    if (candidate == kind) return text;
  }
  return "other";
}

std::optional<Kind> desktopKindFromText(std::string_view text) {
  for (const auto& [kind, candidate] : kKindTexts) {
    if (candidate == text) return kind;
  }
  return std::nullopt;
}

std::string_view symbolName(const DesktopDevice& device) {
  switch (device.kind) {
    case Kind::phone:
      return "iphone";
    case Kind::tablet:
      return "ipad";
    case Kind::headphones:
      return "headphones";
    case Kind::speaker:
      return "hifispeaker";
    case Kind::keyboard:
      return "keyboard";
    case Kind::mouse:
      return "computermouse";
    case Kind::trackpad:
      return "rectangle.and.hand.point.up.left";
    case Kind::gameController:
      return "gamecontroller";
    case Kind::pencil:
      return "applepencil";
    case Kind::other:
      return "dot.radiowaves.left.and.right";
  }
  // Reached only by a value outside the enum; the switch has no default, so a compiler can point
  // out a new kind without a case.
  return "dot.radiowaves.left.and.right";
}

bool isListed(const DesktopDevice& device, AbsoluteTime now) {
  // An unreachable device is still listed at an age of exactly 86400 seconds, and also when its
  // date lies ahead of `now`, as the age is then negative.
  return device.isReachable || !(now - device.updatedAt > kDesktopDeviceKeptSeconds);
}

void sortForListing(std::vector<DesktopDevice>& devices) {
  std::stable_sort(devices.begin(), devices.end(), [](const DesktopDevice& a, const DesktopDevice& b) {
    // Phones and tablets form one group, so a tablet "Alpha" comes before a phone "Beta".
    if (isHandheld(a.kind) != isHandheld(b.kind)) return isHandheld(a.kind);
    return text::localizedStandardLess(a.name, b.name);
  });
}

std::vector<AccessoryChoice> withDesktopChoices(std::vector<AccessoryChoice> choices,
                                                const std::vector<DesktopDevice>& devices,
                                                const HiddenAccessories& hidden) {
  for (const DesktopDevice& device : devices) {
    AccessoryChoice choice{device.id, device.name, !hidden.contains(device.id)};
    const auto same = std::find_if(choices.begin(), choices.end(),
                                   [&](const AccessoryChoice& other) { return other.id == device.id; });
    // `choices` may already hold a row for a hidden device, made from the name stored with its id;
    // replacing it shows the current name and avoids a second row.
    if (same == choices.end()) {
      choices.push_back(std::move(choice));
    } else {
      *same = std::move(choice);
    }
  }
  // Sorted again because added rows stand at the end and a replaced one may have a new name.
  std::stable_sort(choices.begin(), choices.end(), [](const AccessoryChoice& a, const AccessoryChoice& b) {
    return text::localizedStandardLess(a.name, b.name);
  });
  return choices;
}

OrderedJson toJson(const DesktopDevice& device) {
  OrderedJson json = OrderedJson::object();
  json["id"] = device.id;
  json["name"] = device.name;
  json["kind"] = std::string(kindText(device.kind));
  if (device.level) json["level"] = *device.level;
  json["isCharging"] = device.isCharging;
  json["isReachable"] = device.isReachable;
  json["updatedAt"] = device.updatedAt;
  return json;
}

std::optional<DesktopDevice> desktopDeviceFromJson(const Json& json) {
  JsonDecoder decoder(json);
  DesktopDevice device;
  device.id = decoder.required<std::string>("id");
  device.name = decoder.required<std::string>("name");
  // The decoder only sees a text here, so an unknown kind is checked separately below, together
  // with the decoder's own result.
  const auto kind = desktopKindFromText(decoder.required<std::string>("kind"));
  // Not limited to 0–100 here; desktopReading clamps it.
  device.level = decoder.optional<std::int64_t>("level");
  device.isCharging = decoder.required<bool>("isCharging");
  device.isReachable = decoder.required<bool>("isReachable");
  device.updatedAt = decoder.required<double>("updatedAt");
  if (!decoder.ok() || !kind) return std::nullopt;
  device.kind = *kind;
  return device;
}

}  // namespace voltaro
