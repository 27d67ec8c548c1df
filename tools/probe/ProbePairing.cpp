#include <iostream>
#include <variant>

#include "base/AppInfo.h"
#include "base/DiskSync.h"
#include "hub/PairingStore.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/LinuxKeychain.h"
#include "tools/probe/ProbeCommand.h"
#include "tools/probe/ProbePairing.h"

namespace voltaro::probe {

std::variant<Pairing, std::string> storedPairing() {
  const AppInfo info = applicationInfo();
  const auto folder = FileKeychain::standardFolder(info.bundleIdentifier.value_or("Voltaro"));
  if (!folder) return std::string("No data folder to look for the pairing in");
  CallingThreadDiskSync diskSync;  // outlives the keychain; this command only reads
  auto opened = openRecordedKeychain(*folder, diskSync);
  if (const auto* failure = std::get_if<std::string>(&opened)) return *failure;
  const OpenedKeychain& keychain = std::get<OpenedKeychain>(opened);
  const PairingStore store(*keychain.keychain, keychainService(info));
  const PairingStore::LoadResult loaded = store.load();
  if (loaded.error) return "Couldn't read the pairing in " + keychain.description + ": " + describe(*loaded.error);
  if (!loaded.pairing) return "No pairing yet in " + keychain.description + ": start VoltaroMac once";
  // An offered code not yet settled is the one the application uses.
  return loaded.offered ? *loaded.offered : *loaded.pairing;
}

namespace {

constexpr const char* kUsage =
    "usage: voltaro-probe pairing-link\n"
    "Prints the stored pairing as the link a phone scans. The link carries the pairing's\n"
    "secret: keep it to this user's terminal or a file only this user can read.\n";

// Prints the stored pairing as its link, on this user's terminal only, like
// the pairing code view shows it; the link carries the secret.
int runPairingLink(const std::vector<std::string>& args) {
  if (!args.empty()) return probeUsageError("pairing-link", "unexpected argument " + args.front(), kUsage);
  auto pairing = storedPairing();
  if (const auto* failure = std::get_if<std::string>(&pairing)) {
    std::cerr << *failure << "\n";
    return 1;
  }
  std::cout << pairingURL(std::get<Pairing>(pairing)) << "\n";
  return 0;
}

const bool registered = registerProbeCommand(
    {"pairing-link", "the stored pairing as the link a phone scans (carries the secret)", kUsage, runPairingLink});

}  // namespace
}  // namespace voltaro::probe
