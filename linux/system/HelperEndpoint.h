#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace voltaro {

// Who may be on the other end of the helper's socket: checked with
// SO_PEERCRED, the process's executable and, when set, its user; and when
// asked, that the user has an active local session (logind). The session is
// what authorizes; the executable is a second signal only, since a process
// can connect and then let another program take its pid (docs/architecture.md).
struct PeerRule {
  std::filesystem::path executable;
  std::optional<uid_t> uid;
  bool needsActiveLocalSession = false;

  bool operator==(const PeerRule&) const = default;
};

// Where the helper listens and whom each side accepts. The built-in values
// are settings of the build (VOLTARO_INSTALLED_EXECUTABLE, VOLTARO_HELPER_UID,
// VOLTARO_BUNDLE_IDENTIFIER); tests make their own.
struct HelperEndpoint {
  std::filesystem::path socketPath;
  PeerRule clientRule;  // the helper serves only this client
  PeerRule helperRule;  // the application talks only to this helper

  bool operator==(const HelperEndpoint&) const = default;
};

// "/run/<bundle identifier>.lowpower", the installed application as the
// client, and the same executable running as root as the helper.
HelperEndpoint installedHelperEndpoint();

// Checks the process connected to `socket` against `rule`, as it is now;
// none when it passes, else why not. May ask logind (blocking, briefly).
std::optional<std::string> checkPeer(int socket, const PeerRule& rule);

}  // namespace voltaro
