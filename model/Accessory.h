#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonFwd.h"
#include "base/Time.h"
#include "model/DeviceKind.h"

namespace voltaro {

// One accessory as one host sees it. Levels are percent, clamped to 0–100 by
// every producer.
struct Accessory {
  enum class Kind : std::uint8_t {
    other = 0,
    headphones = 1,
    speaker = 2,
    keyboard = 3,
    mouse = 4,
    trackpad = 5,
    gameController = 6,
    pencil = 7,
  };

  std::string name;
  Kind kind = Kind::other;
  std::optional<std::int64_t> level;
  std::optional<std::int64_t> left;
  std::optional<std::int64_t> right;
  std::optional<std::int64_t> chargingCase;

  bool operator==(const Accessory&) const = default;
};

struct AccessoryHash {
  std::size_t operator()(const Accessory& accessory) const;
};

// One host's accessories at one moment, in the host's order.
struct AccessoryList {
  std::vector<Accessory> accessories;
  AbsoluteTime updatedAt = 0;

  bool operator==(const AccessoryList&) const = default;
};

// One accessory after merging all hosts. `id` is its position in the merged,
// sorted list and changes whenever the list does.
struct ConnectedAccessory {
  std::int64_t id = 0;
  Accessory accessory;
  std::vector<DeviceKind> hosts;  // merge order
  AbsoluteTime updatedAt = 0;     // date of the list the shown data came from
  // A desktop device standing in a list of accessories (the widget's) draws
  // its own symbol ("iphone"); none: the kind's.
  std::optional<std::string> symbol;

  bool operator==(const ConnectedAccessory&) const = default;
};

// One row of the accessory settings; `id` is the accessory's match key.
struct AccessoryChoice {
  std::string id;
  std::string name;
  bool isShown = true;

  bool operator==(const AccessoryChoice&) const = default;
};

// Accepts raw values 0–7 only.
std::optional<Accessory::Kind> accessoryKindFromRaw(std::int64_t raw);
constexpr std::uint8_t rawValue(Accessory::Kind kind) { return static_cast<std::uint8_t>(kind); }

std::string_view symbolName(Accessory::Kind kind, std::string_view name);
// `level`; else the lower of the earpieces present; else the case; else none.
std::optional<std::int64_t> shownLevel(const Accessory& accessory);
// "Left 80% · Right 75% · Case 60%", or none without earpieces or case.
std::optional<std::string> detailText(const Accessory& accessory);
Accessory::Kind guessKind(std::string_view name);
// The name with U+2019 as an apostrophe, lowercased: how names are matched.
std::string matchKey(std::string_view name);

// Hidden accessories, from match key to the name last seen.
using HiddenAccessories = std::map<std::string, std::string>;

std::vector<ConnectedAccessory> mergeConnected(const std::map<DeviceKind, AccessoryList>& listsByHost);
std::vector<AccessoryChoice> accessoryChoices(const std::vector<ConnectedAccessory>& connected,
                                              const HiddenAccessories& hidden);

OrderedJson toJson(const Accessory& accessory);
OrderedJson toJson(const AccessoryList& list);
std::optional<Accessory> accessoryFromJson(const Json& json);
std::optional<AccessoryList> accessoryListFromJson(const Json& json);

}  // namespace voltaro
