#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "hub/Keychain.h"

namespace voltaro {

// The keychain where no Secret Service answers: one JSON file, readable by
// the user only (0600, in a 0700 folder), holding
//   {"items": [{"class", "service", "account", "data": base64}, …]}.
// An unreadable or malformed file fails every call with kKeychainIOError and is
// left in place.
class FileKeychain final : public Keychain {
 public:
  explicit FileKeychain(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // <XDG data home>/<bundleIdentifier>/Keychain; none without a home.
  static std::optional<std::filesystem::path> standardFolder(std::string_view bundleIdentifier);

  KeychainResult copyMatching(const KeychainQuery& query) override;
  std::int32_t deleteItem(const KeychainQuery& query) override;
  std::int32_t add(const KeychainQuery& query, std::span<const std::uint8_t> data) override;

  std::filesystem::path file() const { return folder_ / "items.json"; }

 private:
  std::filesystem::path folder_;
};

}  // namespace voltaro
