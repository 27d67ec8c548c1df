#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/DiskSync.h"
#include "base/MainLoop.h"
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
  // Every version of the file is flushed to disk through `sync`.
  FileKeychain(std::filesystem::path folder, DiskSync& sync) : folder_(std::move(folder)), sync_(sync) {}

  // <XDG data home>/<bundleIdentifier>/Keychain; none without a home.
  static std::optional<std::filesystem::path> standardFolder(std::string_view bundleIdentifier);

  KeychainResult copyMatching(const KeychainQuery& query) override;
  std::int32_t deleteItem(const KeychainQuery& query) override;
  std::int32_t add(const KeychainQuery& query, std::span<const std::uint8_t> data) override;
  void afterChangesReachDisk(std::function<void()> done) override;

  std::filesystem::path file() const { return fileIn(folder_); }
  static std::filesystem::path fileIn(const std::filesystem::path& folder) { return folder / "items.json"; }

 private:
  // Replaces the file with `text` (the items' JSON in a ready folder).
  std::int32_t save(const std::string& text);
  void flushed();

  std::filesystem::path folder_;
  DiskSync& sync_;  // non-owned
  std::size_t flushesInFlight_ = 0;
  std::vector<std::function<void()>> waiting_;  // for afterChangesReachDisk
  Lifetime lifetime_;
};

}  // namespace voltaro
