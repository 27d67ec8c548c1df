#include "hub/PairingStore.h"

#include <string_view>

#include "base/Json.h"

namespace voltaro {
namespace {

constexpr std::string_view kDefaultService = "Voltaro";
constexpr std::string_view kWidgetSuffix = ".widget";
constexpr std::string_view kCorruptData = "The data couldn't be read because it isn't in the correct format.";

}  // namespace

KeychainQuery PairingStore::query() const {
  return KeychainQuery{"genericPassword", service_, std::string(kPairingAccount)};
}

PairingStore::LoadResult PairingStore::load() const {
  const KeychainResult result = keychain_.copyMatching(query());
  if (result.status == kKeychainItemNotFound) return {};
  if (result.status != kKeychainSuccess) return {std::nullopt, KeychainError{result.status}};
  if (!result.data) return {std::nullopt, KeychainError{kKeychainSuccess}};
  const std::string_view text(reinterpret_cast<const char*>(result.data->data()), result.data->size());
  const auto json = parseJson(text);
  auto pairing = json ? pairingFromJson(*json) : std::nullopt;
  if (!pairing) return {std::nullopt, DecodingError{std::string(kCorruptData)}};
  return {std::move(pairing), std::nullopt};
}

std::optional<PairingStore::Error> PairingStore::save(const Pairing& pairing) {
  const KeychainQuery item = query();
  keychain_.deleteItem(item);
  const std::string text = dumpJson(toJson(pairing));
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  const std::int32_t status = keychain_.add(item, data);
  if (status != kKeychainSuccess) return KeychainError{status};
  return std::nullopt;
}

std::string keychainService(const AppInfo& info) {
  if (!info.bundleIdentifier || info.bundleIdentifier->empty()) return std::string(kDefaultService);
  std::string_view identifier = *info.bundleIdentifier;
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
