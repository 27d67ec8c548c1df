/*
 * Keeps secrets in a map and answers with the keychain's status codes, so calling code can be
 * taken through success, absence, duplicates and forced failures. Lookup, deletion and adding
 * build the same three-part key from the query and therefore meet on the same item. Completion
 * callbacks for disk writes run at once, or queue up until the test releases them.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hub/Keychain.h"

namespace voltaro::testing {

// An in-memory keychain that records every call. Knobs force a status.
class FakeKeychain final : public Keychain {
 public:
  enum class Call { copyMatching, deleteItem, add };

  KeychainResult copyMatching(const KeychainQuery& query) override {
    calls.push_back(Call::copyMatching);
    // A forced status bypasses the map, so even an item that exists is not looked up. Forcing
    // success without setting copyData gives a success that carries no data.
    if (copyStatus) return {*copyStatus, copyData};
    const auto it = items.find(key(query));
    if (it == items.end()) return {kKeychainItemNotFound, std::nullopt};
    return {kKeychainSuccess, it->second};
  }

  std::int32_t deleteItem(const KeychainQuery& query) override {
    calls.push_back(Call::deleteItem);
    // erase() returns how many entries it removed, 0 or 1 for a map, which tells a deletion from a
    // missing item.
    return items.erase(key(query)) > 0 ? kKeychainSuccess : kKeychainItemNotFound;
  }

  std::int32_t add(const KeychainQuery& query, std::span<const std::uint8_t> data) override {
    calls.push_back(Call::add);
    // A forced failure returns before the map is touched, so whatever was stored under the key
    // remains.
    if (addStatus != kKeychainSuccess) return addStatus;
    // An existing item is not overwritten: to replace a value, the caller has to delete it first.
    if (items.contains(key(query))) return -25299;  // errSecDuplicateItem
    items[key(query)] = std::vector<std::uint8_t>(data.begin(), data.end());
    return kKeychainSuccess;
  }

  void afterChangesReachDisk(std::function<void()> done) override {
    if (holdsDisk) {
      waitingForDisk.push_back(std::move(done));
    } else {
      done();
    }
  }
  // The held changes reach the disk.
  void reachDisk() {
    // The queue is emptied before the callbacks run. One that calls afterChangesReachDisk() again
    // while holdsDisk is set joins the new queue and waits for the next reachDisk(), instead of
    // growing the vector being looped over.
    for (auto& done : std::exchange(waitingForDisk, {})) done();
  }

  using Key = std::tuple<std::string, std::string, std::string>;
  // Two queries that agree in these three strings address the same item.
  static Key key(const KeychainQuery& query) { return {query.itemClass, query.service, query.account}; }

  std::map<Key, std::vector<std::uint8_t>> items;
  std::vector<Call> calls;
  // When set, copyMatching answers this status with `copyData`.
  std::optional<std::int32_t> copyStatus;
  std::optional<std::vector<std::uint8_t>> copyData;
  std::int32_t addStatus = kKeychainSuccess;
  // When set, afterChangesReachDisk waits for reachDisk().
  bool holdsDisk = false;
  std::vector<std::function<void()>> waitingForDisk;
};

}  // namespace voltaro::testing
