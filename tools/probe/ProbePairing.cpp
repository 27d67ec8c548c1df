#include <iostream>
#include <variant>

#include "base/AppInfo.h"
#include "hub/PairingStore.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/LinuxKeychain.h"
#include "tools/probe/ProbeCommand.h"

namespace voltaro::probe {
namespace {

// Prints the stored pairing as its link, on this user's terminal only, like
// the pairing code view shows it; the link carries the secret.
int runPairingLink(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "voltaro-probe pairing-link: unexpected argument " << args.front()
              << "\nusage: voltaro-probe pairing-link\n";
    return 2;
  }
  const AppInfo info = applicationInfo();
  const auto folder = FileKeychain::standardFolder(info.bundleIdentifier.value_or("Voltaro"));
  if (!folder) {
    std::cerr << "No data folder to look for the pairing in\n";
    return 1;
  }
  auto opened = openRecordedKeychain(*folder);
  if (const auto* failure = std::get_if<std::string>(&opened)) {
    std::cerr << *failure << "\n";
    return 1;
  }
  const OpenedKeychain& keychain = std::get<OpenedKeychain>(opened);
  const PairingStore store(*keychain.keychain, keychainService(info));
  const PairingStore::LoadResult loaded = store.load();
  if (loaded.error) {
    std::cerr << "Couldn't read the pairing in " << keychain.description << ": " << describe(*loaded.error) << "\n";
    return 1;
  }
  if (!loaded.pairing) {
    std::cerr << "No pairing yet in " << keychain.description << ": start VoltaroMac once\n";
    return 1;
  }
  std::cout << pairingURL(*loaded.pairing) << "\n";
  return 0;
}

const bool registered = registerProbeCommand(
    {"pairing-link", "the stored pairing as the link a phone scans (carries the secret)", runPairingLink});

}  // namespace
}  // namespace voltaro::probe
