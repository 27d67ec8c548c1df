#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/AppInfo.h"
#include "hub/Keychain.h"
#include "hub/Pairing.h"

namespace voltaro {

// Keeps the pairing in one generic-password item (service keychainService,
// account "pairing", data the pairing JSON). Main thread, synchronous.
class PairingStore {
 public:
  // A keychain call failed with this status.
  struct KeychainError {
    std::int32_t status = 0;
    bool operator==(const KeychainError&) const = default;
  };
  // The stored data is not a pairing (or the pairing cannot be encoded).
  struct DecodingError {
    std::string description;
    bool operator==(const DecodingError&) const = default;
  };
  using Error = std::variant<KeychainError, DecodingError>;

  struct LoadResult {
    std::optional<Pairing> pairing;  // none without an error: there is no item
    std::optional<Error> error;
    bool operator==(const LoadResult&) const = default;
  };

  PairingStore(Keychain& keychain, std::string service) : keychain_(keychain), service_(std::move(service)) {}

  LoadResult load() const;
  // Deletes whatever is stored, then adds the pairing; none on success.
  std::optional<Error> save(const Pairing& pairing);

  const std::string& service() const { return service_; }

 private:
  KeychainQuery query() const;

  Keychain& keychain_;  // non-owned
  std::string service_;
};

inline constexpr std::string_view kPairingAccount = "pairing";

// The bundle identifier without a trailing ".widget"; "Voltaro" when there is none.
std::string keychainService(const AppInfo& info);

// For log lines: "status -25300" or the decoding description. Never data.
std::string describe(const PairingStore::Error& error);

}  // namespace voltaro
