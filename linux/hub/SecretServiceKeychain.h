#pragma once

#include <memory>

#include "hub/Keychain.h"
#include "linux/hub/KeychainChoice.h"

namespace voltaro {

// The keychain on the freedesktop Secret Service (gnome-keyring, KWallet…)
// through libsecret. Items use the schema "app.voltaro.Keychain" whose string
// attributes "class", "service" and "account" identify an item; the data is
// the secret value. Synchronous D-Bus calls, main thread.
class SecretServiceKeychain final : public Keychain {
 public:
  // None when no Secret Service answers on the session bus.
  static std::unique_ptr<SecretServiceKeychain> connect();

  struct Opened {
    std::unique_ptr<SecretServiceKeychain> keychain;  // set only when usable
    SecretServiceCheck check;
  };
  // Connects and checks that items can be kept now: the default collection
  // exists and is unlocked, or unlocks without a prompt (a prompt is dismissed).
  static Opened open();
  ~SecretServiceKeychain() override;
  SecretServiceKeychain(const SecretServiceKeychain&) = delete;
  SecretServiceKeychain& operator=(const SecretServiceKeychain&) = delete;

  KeychainResult copyMatching(const KeychainQuery& query) override;
  std::int32_t deleteItem(const KeychainQuery& query) override;
  std::int32_t add(const KeychainQuery& query, std::span<const std::uint8_t> data) override;

 private:
  struct Service;
  explicit SecretServiceKeychain(std::unique_ptr<Service> service);
  SecretServiceCheck checkDefaultCollection();

  std::unique_ptr<Service> service_;
};

}  // namespace voltaro
