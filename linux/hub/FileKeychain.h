#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "hub/Keychain.h"

namespace voltaro {

// The keychain where no Secret Service answers: one JSON file, readable by
// the user only (0600, in a 0700 folder), holding
//   {"items": [{"class", "service", "account", "data": base64}, …]}.
// An unreadable or malformed file is logged and moved aside to
// "items.json.damaged", then reads as empty, so a new pairing can be saved.
// Calls fail with kKeychainIOError only while the file cannot be opened for
// want of descriptors or memory.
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
