#include "linux/system/HelperEndpoint.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/AppInfo.h"
#include "base/Files.h"
#include "linux/system/InstalledApplication.h"
#include "linux/system/LogindSessions.h"

namespace voltaro {
namespace {

std::filesystem::path procFile(pid_t pid, const char* name) {
  return std::filesystem::path("/proc") / std::to_string(pid) / name;
}

// The first element of the process's command line.
std::optional<std::string> commandName(pid_t pid) {
  std::optional<std::string> line = readFile(procFile(pid, "cmdline"));
  if (!line) return std::nullopt;
  std::string first = line->substr(0, line->find('\0'));
  if (first.empty()) return std::nullopt;
  return first;
}

// The peer's executable. A process of another user (the root helper seen from
// the application) hides its /proc/<pid>/exe; for a root peer, whose start
// only root controls, its command name stands in.
std::optional<std::filesystem::path> peerExecutable(pid_t pid, uid_t uid) {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink(procFile(pid, "exe"), error);
  if (!error) return exe;
  if (uid == 0 && (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)) {
    return commandName(pid);
  }
  return std::nullopt;
}

}  // namespace

HelperEndpoint installedHelperEndpoint() {
  std::string socketName = applicationInfo().bundleIdentifier.value_or("voltaro") + ".lowpower";
  PeerRule application{installedExecutable(), std::nullopt, true};
  PeerRule helper{installedExecutable(), static_cast<uid_t>(VOLTARO_HELPER_UID)};
  return HelperEndpoint{std::filesystem::path("/run") / socketName, application, helper};
}

std::optional<std::string> checkPeer(int socket, const PeerRule& rule) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return std::string("no peer credentials: ") + std::strerror(errno);
  }
  if (rule.uid && credentials.uid != *rule.uid) {
    return "peer runs as user " + std::to_string(credentials.uid) + ", not " + std::to_string(*rule.uid);
  }
  std::optional<std::filesystem::path> executable = peerExecutable(credentials.pid, credentials.uid);
  if (!executable) return "peer's executable is unknown";
  // The kernel reports the resolved path; the rule may name it through a symlink.
  std::error_code error;
  std::filesystem::path expected = std::filesystem::weakly_canonical(rule.executable, error);
  if (error) expected = rule.executable.lexically_normal();
  if (executable->lexically_normal() != expected &&
      executable->lexically_normal() != rule.executable.lexically_normal()) {
    return "peer runs " + executable->string() + ", not " + rule.executable.string();
  }
  if (rule.needsActiveLocalSession) return checkActiveLocalSession(credentials.uid);
  return std::nullopt;
}

}  // namespace voltaro
