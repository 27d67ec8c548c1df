/*
 * Merges the accessory lists of several hosts into one sorted list, and builds the settings'
 * choices from that list and the hidden accessories. Both steps pair accessories by match key, so
 * spellings that differ only in case or apostrophe count as one. The entries mergeConnected
 * returns are what accessoryChoices expects; nothing is kept between calls.
 */
#include <algorithm>

#include "base/Text.h"
#include "model/Accessory.h"

namespace voltaro {
namespace {

bool hasHost(const ConnectedAccessory& entry, DeviceKind host) {
  return std::find(entry.hosts.begin(), entry.hosts.end(), host) != entry.hosts.end();
}

// Whether the visited accessory's data replaces the entry's.
bool takesOver(const ConnectedAccessory& entry, const Accessory& visited, AbsoluteTime visitedDate) {
  const bool visitedHasLevel = shownLevel(visited).has_value();
  const bool entryHasLevel = shownLevel(entry.accessory).has_value();
  // A known level beats a newer date. With both or neither known, equal dates keep the entry, so
  // the host visited earlier wins.
  if (visitedHasLevel != entryHasLevel) return visitedHasLevel;
  return visitedDate > entry.updatedAt;
}

}  // namespace

std::vector<ConnectedAccessory> mergeConnected(const std::map<DeviceKind, AccessoryList>& listsByHost) {
  std::vector<ConnectedAccessory> merged;
  std::vector<std::string> keys;  // match key of each entry's accessory
  for (DeviceKind host : kAllDeviceKinds) {
    const auto list = listsByHost.find(host);
    if (list == listsByHost.end()) continue;
    for (const auto& accessory : list->second.accessories) {
      const std::string key = matchKey(accessory.name);
      const AbsoluteTime date = list->second.updatedAt;
      // Entries that already have this host are passed over, so two mice of the same name on one
      // host stay two entries, and a second host's pair joins them one to one, in list order.
      std::size_t i = 0;
      while (i < merged.size() && (hasHost(merged[i], host) || keys[i] != key)) ++i;
      if (i == merged.size()) {
        merged.push_back(ConnectedAccessory{0, accessory, {host}, date, std::nullopt});
        keys.push_back(key);
        continue;
      }
      auto& entry = merged[i];
      entry.hosts.push_back(host);
      if (takesOver(entry, accessory, date)) {
        entry.accessory = accessory;
        entry.updatedAt = date;
        keys[i] = key;
      }
    }
  }

  std::stable_sort(merged.begin(), merged.end(), [](const ConnectedAccessory& a, const ConnectedAccessory& b) {
    const bool aHasLevel = shownLevel(a.accessory).has_value();
    const bool bHasLevel = shownLevel(b.accessory).has_value();
    if (aHasLevel != bHasLevel) return aHasLevel;
    return text::localizedStandardLess(a.accessory.name, b.accessory.name);
  });
  // Ids are positions, so they can only be given once the order is final.
  for (std::size_t i = 0; i < merged.size(); ++i) merged[i].id = static_cast<std::int64_t>(i);
  return merged;
}

std::vector<AccessoryChoice> accessoryChoices(const std::vector<ConnectedAccessory>& connected,
                                              const HiddenAccessories& hidden) {
  std::vector<AccessoryChoice> choices;
  auto put = [&choices](AccessoryChoice choice) {
    const auto same = std::find_if(choices.begin(), choices.end(),
                                   [&](const AccessoryChoice& c) { return c.id == choice.id; });
    if (same != choices.end()) {
      *same = std::move(choice);
    } else {
      choices.push_back(std::move(choice));
    }
  };
  // Hidden ones go in first: a connected accessory with the same key then replaces the stored name
  // with its current one and stays marked as hidden.
  for (const auto& [key, name] : hidden) put(AccessoryChoice{key, name, false});
  for (const auto& entry : connected) {
    std::string key = matchKey(entry.accessory.name);
    // Looked up before the key is moved into the choice.
    const bool isShown = hidden.find(key) == hidden.end();
    put(AccessoryChoice{std::move(key), entry.accessory.name, isShown});
  }
  std::stable_sort(choices.begin(), choices.end(), [](const AccessoryChoice& a, const AccessoryChoice& b) {
    return text::localizedStandardLess(a.name, b.name);
  });
  return choices;
}

}  // namespace voltaro
