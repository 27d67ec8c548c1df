#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace voltaro {

// Status codes of keychain calls, as the Security framework numbers them.
inline constexpr std::int32_t kKeychainSuccess = 0;
inline constexpr std::int32_t kKeychainItemNotFound = -25300;   // errSecItemNotFound
inline constexpr std::int32_t kKeychainNotAvailable = -25291;   // errSecNotAvailable
inline constexpr std::int32_t kKeychainAuthFailed = -25293;     // errSecAuthFailed: locked or refused
inline constexpr std::int32_t kKeychainIOError = -36;           // errSecIO
inline constexpr std::int32_t kKeychainInternalError = -26276;  // errSecInternalError

// One item: class, service and account are kept apart by every store.
struct KeychainQuery {
  std::string itemClass = "genericPassword";
  std::string service;
  std::string account;

  bool operator==(const KeychainQuery&) const = default;
};

struct KeychainResult {
  std::int32_t status = kKeychainSuccess;
  std::optional<std::vector<std::uint8_t>> data;  // with status 0 when the item has data

  bool operator==(const KeychainResult&) const = default;
};

// The generic-password store of the platform. Called on the main thread,
// synchronously; implementations never log the data.
class Keychain {
 public:
  virtual ~Keychain() = default;
  // Status 0 with the item's data, kKeychainItemNotFound when there is none,
  // another status when the store fails.
  virtual KeychainResult copyMatching(const KeychainQuery& query) = 0;
  // Removes the item if there is one; kKeychainItemNotFound when there was none.
  virtual std::int32_t deleteItem(const KeychainQuery& query) = 0;
  // Adds the item; a non-zero status when it cannot. An existing item under
  // the same query may be refused or replaced, so callers delete first.
  virtual std::int32_t add(const KeychainQuery& query, std::span<const std::uint8_t> data) = 0;
  // Runs `done` on the main thread once every change made so far has reached
  // the disk. A store that keeps its own durability runs it at once.
  virtual void afterChangesReachDisk(std::function<void()> done) { done(); }
};

}  // namespace voltaro
