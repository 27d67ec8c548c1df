#include "linux/hub/LinuxKeychain.h"

#include <cstdlib>

#include "base/Files.h"
#include "base/Log.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/KeychainChoice.h"
#include "linux/hub/SecretServiceKeychain.h"
#include "linux/hub/SecretServicePresence.h"

namespace voltaro {
namespace {

constexpr unsigned kFolderMode = 0700;

std::optional<std::string> sessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return std::nullopt;
  return std::string(address);
}

// libsecret only when a Secret Service may answer.
SecretServiceKeychain::Opened openSecretService() {
  if (auto missing = missingSecretService()) return {nullptr, {SecretServiceState::absent, std::move(*missing)}};
  return SecretServiceKeychain::open();
}

std::string fileDescription(const std::filesystem::path& folder) { return FileKeychain::fileIn(folder).string(); }

std::string secretServiceDescription(const std::optional<std::string>& bus) {
  return "the Secret Service on " + (bus ? "the session bus " + *bus : std::string("the default session bus"));
}

}  // namespace

std::unique_ptr<Keychain> openLinuxKeychain(const std::filesystem::path& fileFolder, DiskSync& sync) {
  const Logger log("PairingStore");
  auto opened = openSecretService();
  const KeychainChoice choice = chooseKeychain(opened.check, sessionBusAddress());
  Status recorded = ensureDirectory(fileFolder, kFolderMode);
  if (recorded.ok()) {
    // Readers of the pairing go by this record: every version is flushed.
    recorded = writeDocument(fileFolder / kKeychainLocationFileName, encodeKeychainLocation(choice.location), sync,
                             Durability::everyWrite);
  }
  if (!recorded.ok()) log.error("Couldn't record where the pairing is kept: %{public}s", recorded.description());
  if (opened.keychain && choice.location.store == KeychainLocation::Store::secretService) {
    log.info("Keeping the pairing in the Secret Service");
    return std::move(opened.keychain);
  }
  log.info("Keeping the pairing in %{public}s (%{public}s)", fileDescription(fileFolder), choice.reason);
  return std::make_unique<FileKeychain>(fileFolder, sync);
}

std::variant<OpenedKeychain, std::string> openRecordedKeychain(const std::filesystem::path& fileFolder,
                                                               DiskSync& sync) {
  const auto text = readFile(fileFolder / kKeychainLocationFileName);
  const auto location = text ? decodeKeychainLocation(*text) : std::nullopt;
  if (location && location->store == KeychainLocation::Store::file) {
    return OpenedKeychain{std::make_unique<FileKeychain>(fileFolder, sync), fileDescription(fileFolder)};
  }
  if (location) {
    // Reach the bus the application used, even from another terminal.
    if (location->sessionBus) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", location->sessionBus->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    auto opened = openSecretService();
    const std::string where = secretServiceDescription(location->sessionBus);
    if (!opened.keychain) {
      const KeychainChoice choice = chooseKeychain(opened.check, location->sessionBus);
      return "VoltaroMac keeps the pairing in " + where + ", which can't be read from here: " + choice.reason;
    }
    return OpenedKeychain{std::move(opened.keychain), where};
  }
  // No record: the application has not run yet, so ask as it would.
  auto opened = openSecretService();
  if (opened.keychain) return OpenedKeychain{std::move(opened.keychain), secretServiceDescription(sessionBusAddress())};
  return OpenedKeychain{std::make_unique<FileKeychain>(fileFolder, sync), fileDescription(fileFolder)};
}

}  // namespace voltaro
