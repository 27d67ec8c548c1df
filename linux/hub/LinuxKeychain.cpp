#include "linux/hub/LinuxKeychain.h"

#include "base/Log.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/SecretServiceKeychain.h"

namespace voltaro {

std::unique_ptr<Keychain> openLinuxKeychain(const std::filesystem::path& fileFolder) {
  const Logger log("PairingStore");
  if (auto secretService = SecretServiceKeychain::connect()) {
    log.info("Keeping the pairing in the Secret Service");
    return secretService;
  }
  log.info("Keeping the pairing in %{public}s", (fileFolder / "items.json").string());
  return std::make_unique<FileKeychain>(fileFolder);
}

}  // namespace voltaro
