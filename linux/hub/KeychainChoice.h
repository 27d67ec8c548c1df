#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace voltaro {

// What the Secret Service on the session bus can do for us.
enum class SecretServiceState {
  usable,               // the default collection exists and is unlocked (or unlocked without a prompt)
  absent,               // nothing answers on the session bus
  noDefaultCollection,  // e.g. a keyring started by bus activation, with no "login" collection
  locked,               // the default collection is locked and only a prompt could open it
};

struct SecretServiceCheck {
  SecretServiceState state = SecretServiceState::absent;
  std::string detail;  // the service's own error text, when it gave one

  bool operator==(const SecretServiceCheck&) const = default;
};

// Where the application keeps the pairing, recorded beside the file store
// (no secret in it) so that other programs of the user find the same store.
struct KeychainLocation {
  enum class Store { secretService, file };
  Store store = Store::file;
  std::optional<std::string> sessionBus;  // the bus address of the Secret Service used

  bool operator==(const KeychainLocation&) const = default;
};

struct KeychainChoice {
  KeychainLocation location;
  std::string reason;  // why the file store, for the one info line; empty for the Secret Service

  bool operator==(const KeychainChoice&) const = default;
};

// The Secret Service only when it can keep an item now; else the file store,
// with the reason.
KeychainChoice chooseKeychain(const SecretServiceCheck& check, const std::optional<std::string>& sessionBus);

inline constexpr std::string_view kKeychainLocationFileName = "Location.json";

std::string encodeKeychainLocation(const KeychainLocation& location);
// None when the text is not a location document.
std::optional<KeychainLocation> decodeKeychainLocation(std::string_view text);

}  // namespace voltaro
