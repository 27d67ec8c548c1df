#include "linux/hub/LinuxKeychain.h"

#include <cstdlib>

#include "base/Files.h"
#include "base/Log.h"
#include "base/StoredDocument.h"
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

// Stands in for a file store whose folder can't be made: nothing is there to
// find and nothing can be kept, so the model runs on an unsaved code. Silent:
// the one line at opening said so.
class MemoryOnlyKeychain final : public Keychain {
 public:
  KeychainResult copyMatching(const KeychainQuery&) override { return {kKeychainItemNotFound, std::nullopt}; }
  std::int32_t deleteItem(const KeychainQuery&) override { return kKeychainItemNotFound; }
  std::int32_t add(const KeychainQuery&, std::span<const std::uint8_t>) override { return kKeychainIOError; }
};

}  // namespace

std::unique_ptr<Keychain> openLinuxKeychain(const std::filesystem::path& fileFolder, DiskSync& sync) {
  const Logger log("PairingStore");
  auto opened = openSecretService();
  const KeychainChoice choice = chooseKeychain(opened.check, sessionBusAddress());
  // The record is rewritten below; a damaged one is first logged and kept
  // aside, as every document of ours.
  loadDocument(fileFolder / kKeychainLocationFileName, log, decodeKeychainLocation);
  const bool usesSecretService = opened.keychain && choice.location.store == KeychainLocation::Store::secretService;
  const Status folder = ensureDirectory(fileFolder, kFolderMode);
  if (!folder.ok() && !usesSecretService) {
    log.error("Couldn't keep the pairing on disk, so it lives in memory only and the next start asks for a new "
              "code: %{public}s: %{public}s",
              fileFolder.string(), folder.description());
    return std::make_unique<MemoryOnlyKeychain>();
  }
  // Readers of the pairing go by this record: every version is flushed.
  const Status recorded = folder.ok() ? writeDocument(fileFolder / kKeychainLocationFileName,
                                                      encodeKeychainLocation(choice.location), sync,
                                                      Durability::everyWrite)
                                      : folder;
  // Only `voltaro-probe pairing-link` reads the record; the store works without it.
  if (!recorded.ok()) log.error("Couldn't record where the pairing is kept: %{public}s", recorded.description());
  if (usesSecretService) {
    log.info("Keeping the pairing in the Secret Service");
    return std::move(opened.keychain);
  }
  log.info("Keeping the pairing in %{public}s (%{public}s)", fileDescription(fileFolder), choice.reason);
  return std::make_unique<FileKeychain>(fileFolder, sync);
}

std::variant<OpenedKeychain, std::string> openRecordedKeychain(const std::filesystem::path& fileFolder,
                                                               DiskSync& sync) {
  // Only read: the application alone sets a damaged record aside.
  const auto location = peekDocument(fileFolder / kKeychainLocationFileName, decodeKeychainLocation);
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
