#pragma once

#include <filesystem>
#include <memory>

#include "hub/Keychain.h"

namespace voltaro {

// The Secret Service when one answers on the session bus, else a FileKeychain
// in `fileFolder`. Logs at info level which store is in use.
std::unique_ptr<Keychain> openLinuxKeychain(const std::filesystem::path& fileFolder);

}  // namespace voltaro
