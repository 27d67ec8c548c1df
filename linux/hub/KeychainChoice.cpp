/*
 * Turns the outcome of the Secret Service check into a choice of store, and converts the chosen
 * location to and from a small JSON record. One program writes the record and others read it, so
 * the encoder and decoder must agree on both store names and on the optional bus key.
 */
#include "linux/hub/KeychainChoice.h"

#include "base/Json.h"

namespace voltaro {
namespace {

constexpr std::string_view kSecretService = "secretService";
constexpr std::string_view kFile = "file";

std::string withDetail(std::string reason, const std::string& detail) {
  return detail.empty() ? reason : reason + ": " + detail;
}

}  // namespace

KeychainChoice chooseKeychain(const SecretServiceCheck& check, const std::optional<std::string>& sessionBus) {
  switch (check.state) {
    case SecretServiceState::usable:
      // Only this case carries the bus address. The other cases return a default location, which
      // means the file store and no bus.
      return {{KeychainLocation::Store::secretService, sessionBus}, ""};
    case SecretServiceState::absent:
      return {{}, withDetail("no Secret Service on the session bus", check.detail)};
    case SecretServiceState::noDefaultCollection:
      return {{}, withDetail("the Secret Service has no default collection to keep it in", check.detail)};
    case SecretServiceState::locked:
      return {{},
              withDetail("the Secret Service's default collection is locked and would need a prompt", check.detail)};
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new state is left out.
  return {{}, "the Secret Service's state is unknown"};
}

std::string encodeKeychainLocation(const KeychainLocation& location) {
  OrderedJson json = OrderedJson::object();
  json["store"] = std::string(location.store == KeychainLocation::Store::secretService ? kSecretService : kFile);
  // The key is left out when there is no address, and the decoder reads its absence as none.
  if (location.sessionBus) json["sessionBus"] = *location.sessionBus;
  return dumpJson(json);
}

std::optional<KeychainLocation> decodeKeychainLocation(std::string_view text) {
  const auto json = parseJson(text);
  if (!json) return std::nullopt;
  JsonDecoder decoder(*json);
  const auto store = decoder.required<std::string>("store");
  const auto bus = decoder.optional<std::string>("sessionBus");
  if (!decoder.ok()) return std::nullopt;
  KeychainLocation location;
  if (store == kSecretService) {
    location.store = KeychainLocation::Store::secretService;
  } else if (store != kFile) {
    // An unknown store name refuses the record instead of passing for the file store, which is the
    // default and so needs no assignment.
    return std::nullopt;
  }
  location.sessionBus = bus;
  return location;
}

}  // namespace voltaro
