// voltaro-powertool: the power-management tool the Low Power Mode helper runs.
//   voltaro-powertool -g                      lists the settings; "lowpowermode"
//                                             appears when power profiles exist
//   voltaro-powertool -a lowpowermode 1|0     selects power-saver, or restores
//                                             the profile active before it
// Talks to power-profiles-daemon on the system bus.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/Files.h"
#include "linux/system/PowerProfiles.h"

namespace voltaro {
namespace {

// Status for anything that fails after the arguments were accepted.
constexpr int kFailureStatus = 1;
// Where the profile to restore is kept: a build setting, never taken from the
// environment (the tool runs as root).
std::filesystem::path stateFile() { return VOLTARO_POWER_TOOL_STATE_FILE; }

// Exact, case-sensitive match; an empty string is found only if the list holds one.
bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The heading is printed and 0 returned even when the profiles can't be read; the setting's line
// is then simply left out, which reads the same as a system without power-saver.
int list(PowerProfilesClient& client) {
  std::optional<std::vector<std::string>> profiles = client.profiles();
  std::printf("System-wide power settings:\nCurrently in use:\n");
  if (profiles && contains(*profiles, kPowerSaverProfile)) {
    // An unreadable active profile is an empty optional, which equals no string, so the setting
    // shows as 0.
    bool isOn = client.activeProfile() == std::string(kPowerSaverProfile);
    std::printf(" lowpowermode         %d\n", isOn ? 1 : 0);
  }
  return 0;
}

// Shared by both directions; the caller decides from the returned status whether the switch took
// place.
int select(PowerProfilesClient& client, const std::string& profile) {
  Status status = client.setActiveProfile(profile);
  if (!status.ok()) {
    std::fprintf(stderr, "Couldn't select the %s profile: %s\n", profile.c_str(), status.description().c_str());
    return kFailureStatus;
  }
  return 0;
}

// Remembers the active profile, then selects power-saver. From "performance", the state file ends
// up holding "performance" and a newline for turnOff to read.
int turnOn(PowerProfilesClient& client) {
  std::optional<std::string> active = client.activeProfile();
  if (!active) {
    std::fprintf(stderr, "Couldn't read the active power profile\n");
    return kFailureStatus;
  }
  // Turning on twice must stop here: going on would overwrite the remembered profile with
  // power-saver, and turnOff would have lost the one to restore.
  if (*active == kPowerSaverProfile) return 0;
  // Saved before the switch, while the old profile is still known. A failed save is reported but
  // does not stop the switch; if there is no readable file later, turnOff falls back to the
  // balanced profile.
  Status saved = writeFileAtomically(stateFile(), *active + "\n", 0600);
  if (!saved.ok())
    std::fprintf(stderr, "Couldn't remember the %s profile: %s\n", active->c_str(), saved.description().c_str());
  return select(client, kPowerSaverProfile);
}

// Restores the remembered profile, or balanced when the remembered one can't be used.
int turnOff(PowerProfilesClient& client) {
  std::optional<std::string> active = client.activeProfile();
  if (!active) {
    std::fprintf(stderr, "Couldn't read the active power profile\n");
    return kFailureStatus;
  }
  // Another profile is already active, so someone chose it after power-saver; it is kept rather
  // than replaced by an older choice.
  if (*active != kPowerSaverProfile) return 0;
  // A missing file gives an empty name. Only the first line counts: "performance\n" becomes
  // "performance", and text without a newline is taken whole, since substr accepts npos as its
  // length.
  std::string previous = readFile(stateFile()).value_or("");
  previous = previous.substr(0, previous.find('\n'));
  std::optional<std::vector<std::string>> profiles = client.profiles();
  // Only a profile the daemon still offers, and never power-saver itself.
  if (previous == kPowerSaverProfile || !profiles || !contains(*profiles, previous)) previous = kBalancedProfile;
  int status = select(client, previous);
  // Forgotten only once the restore worked, so a failed attempt can be repeated with the same
  // profile. The error_code overload keeps remove from throwing, and its outcome does not change
  // the exit status.
  if (status == 0) {
    std::error_code error;
    std::filesystem::remove(stateFile(), error);
  }
  return status;
}

constexpr std::string_view kUsage =
    "usage: voltaro-powertool -g\n"
    "       voltaro-powertool -a lowpowermode 1|0\n"
    "       voltaro-powertool --help | --version\n";

// Arguments are judged completely before connecting, so help and usage errors need no system bus.
int run(const std::vector<std::string>& arguments) {
  if (const auto answered = answerStandardOption(arguments, "voltaro-powertool", kUsage)) return *answered;
  bool lists = arguments == std::vector<std::string>{"-g"};
  // The size is tested first, which makes the three index accesses valid.
  bool sets = arguments.size() == 3 && arguments[0] == "-a" && arguments[1] == "lowpowermode" &&
              (arguments[2] == "1" || arguments[2] == "0");
  if (!lists && !sets) {
    std::string given;
    for (const std::string& argument : arguments) given += " " + argument;
    return usageError("voltaro-powertool", "expected -g or -a lowpowermode 1|0, not:" + given, kUsage);
  }
  std::unique_ptr<PowerProfilesClient> client = PowerProfilesClient::connect();
  if (!client) {
    std::fprintf(stderr, "Couldn't reach the system bus\n");
    return kFailureStatus;
  }
  if (lists) return list(*client);
  // The value is known to be "1" or "0" by now, so anything but "1" means off.
  return arguments[2] == "1" ? turnOn(*client) : turnOff(*client);
}

}  // namespace
}  // namespace voltaro

int main(int argc, char** argv) { return voltaro::run(std::vector<std::string>(argv + 1, argv + argc)); }
