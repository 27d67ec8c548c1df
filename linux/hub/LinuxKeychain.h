#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "base/DiskSync.h"
#include "hub/Keychain.h"

namespace voltaro {

// The application's store: the Secret Service when it can keep an item now,
// else a FileKeychain in `fileFolder`. Logs once at info level which store is
// in use (and why the file), and records that choice in the folder. When the
// file store is the choice and its folder can't be made, one error line says
// the pairing stays in memory, and the store keeps nothing. The record, and
// every version of the file store, is flushed through `sync`.
std::unique_ptr<Keychain> openLinuxKeychain(const std::filesystem::path& fileFolder, DiskSync& sync);

struct OpenedKeychain {
  std::unique_ptr<Keychain> keychain;
  std::string description;  // where it looked, for messages
};

// For the user's other programs: the store the application recorded in
// `fileFolder`, on the session bus the application used; without a record,
// the one the application would choose. An error text when the recorded
// store cannot be reached from here. Call before anything else uses the
// session bus: it may point this process at the application's bus.
std::variant<OpenedKeychain, std::string> openRecordedKeychain(const std::filesystem::path& fileFolder,
                                                               DiskSync& sync);

}  // namespace voltaro
