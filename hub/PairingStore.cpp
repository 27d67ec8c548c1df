/*
 * Stores pairings as JSON in keychain items, one account for the current pairing and one for an
 * offered code. Loading reads both items and reduces them to a pairing, an error, or a pairing
 * with a distinct offered code. Writing goes through add, which replaces the account's item, and
 * settling ends by removing the offered item. The class caches nothing, so each load asks the
 * keychain again.
 */
#include "hub/PairingStore.h"

#include <string_view>

#include "base/Json.h"

namespace voltaro {
namespace {

constexpr std::string_view kDefaultService = "Voltaro";
constexpr std::string_view kWidgetSuffix = ".widget";
constexpr std::string_view kCorruptData = "The data couldn't be read because it isn't in the correct format.";


// None both for text that is not JSON and for JSON that is not a pairing; load reports the two
// alike.
std::optional<Pairing> decodePairing(const std::vector<std::uint8_t>& data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto json = parseJson(text);
  return json ? pairingFromJson(*json) : std::nullopt;
}

}  // namespace

KeychainQuery PairingStore::query(std::string_view account) const {
  return KeychainQuery{"genericPassword", service_, std::string(account)};
}

PairingStore::LoadResult PairingStore::load() const {
  // An offered code that does not read is no candidate: the pairing decides.
  const KeychainResult offeredItem = keychain_.copyMatching(query(kOfferedPairingAccount));
  std::optional<Pairing> offered;
  // A failed lookup of the offered item is not reported either; it counts as no offer.
  if (offeredItem.status == kKeychainSuccess && offeredItem.data) offered = decodePairing(*offeredItem.data);

  const KeychainResult result = keychain_.copyMatching(query());
  if (result.status == kKeychainItemNotFound) {
    // Only a settle that was cut short removes the pairing with an offered code beside it.
    return {std::move(offered), std::nullopt, std::nullopt};
  }
  // An error result carries no offered code, even when one was read above.
  if (result.status != kKeychainSuccess) return {std::nullopt, KeychainError{result.status}, std::nullopt};
  // The item exists but has no data. The error then holds status 0, so callers must test whether
  // `error` is set, not whether its status is non-zero.
  if (!result.data) return {std::nullopt, KeychainError{kKeychainSuccess}, std::nullopt};
  auto pairing = decodePairing(*result.data);
  if (!pairing) return {std::nullopt, DecodingError{std::string(kCorruptData)}, std::nullopt};
  // Only secrets are compared: the same secret under another Mac name is not a second candidate.
  if (offered && offered->secret == pairing->secret) offered.reset();
  return {std::move(pairing), std::nullopt, std::move(offered)};
}

std::optional<PairingStore::Error> PairingStore::add(std::string_view account, const Pairing& pairing) {
  const KeychainQuery item = query(account);
  // Deletes first because a store may refuse to add over an existing item. The result is ignored,
  // as having nothing to delete is normal; the status of the add decides.
  keychain_.deleteItem(item);
  const std::string text = dumpJson(toJson(pairing));
  // Views `text` without copying, so the string must outlive the add call.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::int32_t status = keychain_.add(item, data);
  if (status != kKeychainSuccess) return KeychainError{status};
  return std::nullopt;
}

std::optional<PairingStore::Error> PairingStore::save(const Pairing& pairing) {
  // Removed before the new pairing is written, so that a later load does not offer a code from
  // before this save.
  keychain_.deleteItem(query(kOfferedPairingAccount));
  return add(kPairingAccount, pairing);
}

std::optional<PairingStore::Error> PairingStore::saveOffered(const Pairing& offered) {
  return add(kOfferedPairingAccount, offered);
}

std::optional<PairingStore::Error> PairingStore::settle(const Pairing& kept) {
  const LoadResult stored = load();
  if (!stored.pairing || stored.pairing != kept) {
    // Cut short after this, the offered code alone loads as the pairing.
    if (auto error = add(kPairingAccount, kept)) return error;
  }
  // A failed add has already returned, leaving the offered item in place. Finding no item here
  // counts as success, since there may have been no offer.
  const std::int32_t status = keychain_.deleteItem(query(kOfferedPairingAccount));
  if (status != kKeychainSuccess && status != kKeychainItemNotFound) return KeychainError{status};
  return std::nullopt;
}

std::string keychainService(const AppInfo& info) {
  if (!info.bundleIdentifier || info.bundleIdentifier->empty()) return std::string(kDefaultService);
  std::string_view identifier = *info.bundleIdentifier;
  // Gives an app and its widget the same keychain service: "com.example.app.widget" and
  // "com.example.app" both yield "com.example.app".
  if (identifier.ends_with(kWidgetSuffix)) identifier.remove_suffix(kWidgetSuffix.size());
  return std::string(identifier);
}

std::string describe(const PairingStore::Error& error) {
  if (const auto* keychain = std::get_if<PairingStore::KeychainError>(&error)) {
    return "The operation couldn't be completed. (keychain status " + std::to_string(keychain->status) + ")";
  }
  return std::get<PairingStore::DecodingError>(error).description;
}

}  // namespace voltaro
