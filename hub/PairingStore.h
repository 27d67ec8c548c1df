#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "base/AppInfo.h"
#include "hub/Keychain.h"
#include "hub/Pairing.h"

namespace voltaro {

inline constexpr std::string_view kPairingAccount = "pairing";
inline constexpr std::string_view kOfferedPairingAccount = "pairing.offered";

// Keeps the pairing in one generic-password item (service keychainService,
// account "pairing", data the pairing JSON). Main thread, synchronous.
//
// A code taken from a phone's offer is kept beside it (account
// "pairing.offered") from before the phone hears the answer until a message
// opens with one of the two: whichever process runs then, a crash in between
// leaves both, and the one the phone holds can still be found.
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
    // An offered code not yet settled, other than `pairing`.
    std::optional<Pairing> offered;
    bool operator==(const LoadResult&) const = default;
  };

  PairingStore(Keychain& keychain, std::string service) : keychain_(keychain), service_(std::move(service)) {}

  LoadResult load() const;
  // Deletes whatever is stored (an offered code too), then adds the pairing;
  // none on success.
  std::optional<Error> save(const Pairing& pairing);
  // Keeps an offered code beside the stored pairing.
  std::optional<Error> saveOffered(const Pairing& offered);
  // A message opened with `kept`: it becomes the pairing and the other goes.
  // Each step leaves a state that loads as `kept` or as both.
  std::optional<Error> settle(const Pairing& kept);
  // `done` on the main thread once every change so far is on disk.
  void afterChangesReachDisk(std::function<void()> done) { keychain_.afterChangesReachDisk(std::move(done)); }

  const std::string& service() const { return service_; }

 private:
  KeychainQuery query(std::string_view account = kPairingAccount) const;
  std::optional<Error> add(std::string_view account, const Pairing& pairing);

  Keychain& keychain_;  // non-owned
  std::string service_;
};


// The bundle identifier without a trailing ".widget"; "Voltaro" when there is none.
std::string keychainService(const AppInfo& info);

// For log lines: "status -25300" or the decoding description. Never data.
std::string describe(const PairingStore::Error& error);

}  // namespace voltaro
