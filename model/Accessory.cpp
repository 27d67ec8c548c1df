/*
 * Derives what is displayed, compared and stored about an accessory from its name, kind and
 * optional battery levels. Names go two ways: guessKind picks a kind from keywords, and matchKey
 * makes spellings comparable. Levels are reduced to one number by shownLevel or listed by
 * detailText. The JSON functions form a round trip in which an absent level is an absent key, and
 * reading gives either a complete value or none.
 */
#include "model/Accessory.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "base/Json.h"
#include "base/Text.h"

namespace voltaro {

std::size_t AccessoryHash::operator()(const Accessory& a) const {
  std::size_t seed = std::hash<std::string>()(a.name);
  // Mixing depends on order, so 50 on the left and 50 on the right generally hash differently.
  auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(rawValue(a.kind));
  for (const auto& level : {a.level, a.left, a.right, a.chargingCase}) {
    // An absent level mixes in a fixed marker rather than being skipped, which keeps the later
    // levels in their own positions.
    mix(level ? std::hash<std::int64_t>()(*level) : 0x51ed27ULL);
  }
  return seed;
}

std::optional<Accessory::Kind> accessoryKindFromRaw(std::int64_t raw) {
  // The range check comes before the cast, so a stored number outside 0 to 7 never becomes a Kind.
  // The upper bound has to grow with the enumeration.
  if (raw < 0 || raw > 7) return std::nullopt;
  return static_cast<Accessory::Kind>(raw);
}

std::string_view symbolName(Accessory::Kind kind, std::string_view name) {
  switch (kind) {
    case Accessory::Kind::other:
      return "dot.radiowaves.left.and.right";
    case Accessory::Kind::headphones:
      // The longer name goes first because it contains the shorter one, which would otherwise
      // match both.
      if (text::containsIgnoringCase(name, "AirPods Max")) return "airpodsmax";
      if (text::containsIgnoringCase(name, "AirPods")) return "airpods";
      return "headphones";
    case Accessory::Kind::speaker:
      return "hifispeaker";
    case Accessory::Kind::keyboard:
      return "keyboard";
    case Accessory::Kind::mouse:
      return "computermouse";
    case Accessory::Kind::trackpad:
      return "rectangle.and.hand.point.up.left";
    case Accessory::Kind::gameController:
      return "gamecontroller";
    case Accessory::Kind::pencil:
      return "applepencil";
  }
  return "dot.radiowaves.left.and.right";
}

// The accessory's own level wins, then the lower of the two sides, then a single side, and the
// case only when nothing else is known. Left 80, right 65 and case 30 show 65.
std::optional<std::int64_t> shownLevel(const Accessory& accessory) {
  if (accessory.level) return accessory.level;
  if (accessory.left && accessory.right) return std::min(*accessory.left, *accessory.right);
  if (accessory.left) return accessory.left;
  if (accessory.right) return accessory.right;
  return accessory.chargingCase;
}

// With left 80 and case 30 the text is "Left 80% · Case 30%". The overall level isn't part of it,
// so an accessory with only that gives none.
std::optional<std::string> detailText(const Accessory& accessory) {
  const std::pair<const char*, const std::optional<std::int64_t>*> parts[] = {
      {"Left", &accessory.left}, {"Right", &accessory.right}, {"Case", &accessory.chargingCase}};
  std::string result;
  for (const auto& [label, value] : parts) {
    if (!*value) continue;
    if (!result.empty()) result += " \u00B7 ";
    result += label;
    result += ' ';
    result += std::to_string(**value);
    result += '%';
  }
  if (result.empty()) return std::nullopt;
  return result;
}

Accessory::Kind guessKind(std::string_view name) {
  struct Rule {
    Accessory::Kind kind;
    std::vector<std::string_view> keywords;
  };
  // The first matching rule wins, so order matters: "Headset Controller" counts as headphones.
  // Keywords must be lowercase, since they are searched for in the lowercased name.
  static const std::array<Rule, 7> kRules = {{
      {Accessory::Kind::pencil, {"pencil", "stylus"}},
      {Accessory::Kind::headphones, {"airpods", "buds", "headphone", "headset", "beats"}},
      {Accessory::Kind::speaker, {"speaker", "soundbar", "homepod", "jbl"}},
      {Accessory::Kind::keyboard, {"keyboard"}},
      {Accessory::Kind::trackpad, {"trackpad"}},
      {Accessory::Kind::mouse, {"mouse", "mx master", "mx anywhere"}},
      {Accessory::Kind::gameController, {"controller", "gamepad", "dualsense", "dualshock", "joy-con"}},
  }};
  const std::string lower = text::lowercased(name);
  for (const auto& rule : kRules) {
    for (auto keyword : rule.keywords) {
      if (lower.find(keyword) != std::string::npos) return rule.kind;
    }
  }
  return Accessory::Kind::other;
}

std::string matchKey(std::string_view name) {
  static constexpr std::string_view kRightSingleQuote = "\u2019";
  std::string replaced;
  replaced.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    // The typographic apostrophe takes three bytes in UTF-8 and becomes one plain one, so both
    // spellings of "Kid's Mouse" give "kid's mouse". Near the end substr returns fewer bytes,
    // which simply don't match.
    if (name.substr(i, kRightSingleQuote.size()) == kRightSingleQuote) {
      replaced += '\'';
      i += kRightSingleQuote.size();
    } else {
      replaced += name[i++];
    }
  }
  return text::lowercased(replaced);
}

OrderedJson toJson(const Accessory& accessory) {
  OrderedJson json = OrderedJson::object();
  json["name"] = accessory.name;
  json["kind"] = rawValue(accessory.kind);
  if (accessory.level) json["level"] = *accessory.level;
  if (accessory.left) json["left"] = *accessory.left;
  if (accessory.right) json["right"] = *accessory.right;
  if (accessory.chargingCase) json["chargingCase"] = *accessory.chargingCase;
  return json;
}

OrderedJson toJson(const AccessoryList& list) {
  OrderedJson accessories = OrderedJson::array();
  for (const auto& accessory : list.accessories) accessories.push_back(toJson(accessory));
  OrderedJson json = OrderedJson::object();
  json["accessories"] = std::move(accessories);
  json["updatedAt"] = jsonNumber(list.updatedAt);
  return json;
}

std::optional<Accessory> accessoryFromJson(const Json& json) {
  JsonDecoder decoder(json);
  Accessory accessory;
  accessory.name = decoder.required<std::string>("name");
  const auto kind = accessoryKindFromRaw(decoder.required<std::int64_t>("kind"));
  accessory.level = decoder.optional<std::int64_t>("level");
  accessory.left = decoder.optional<std::int64_t>("left");
  accessory.right = decoder.optional<std::int64_t>("right");
  accessory.chargingCase = decoder.optional<std::int64_t>("chargingCase");
  // One check after all the reads covers missing or mistyped fields; an unknown kind also rejects
  // the accessory.
  if (!decoder.ok() || !kind) return std::nullopt;
  accessory.kind = *kind;
  return accessory;
}

std::optional<AccessoryList> accessoryListFromJson(const Json& json) {
  JsonDecoder decoder(json);
  const Json items = decoder.required<Json>("accessories");
  const double updatedAt = decoder.required<double>("updatedAt");
  // The entry may be any JSON value, so it must prove to be an array before it is walked. An empty
  // array is a valid, empty list.
  if (!decoder.ok() || !items.is_array()) return std::nullopt;
  AccessoryList list;
  list.updatedAt = updatedAt;
  list.accessories.reserve(items.size());
  for (const auto& item : items) {
    auto accessory = accessoryFromJson(item);
    // One unreadable accessory rejects the whole list, so a caller never gets a partial one.
    if (!accessory) return std::nullopt;
    list.accessories.push_back(std::move(*accessory));
  }
  return list;
}

}  // namespace voltaro
