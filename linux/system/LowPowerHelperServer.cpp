/*
 * Runs the helper as one thread around one poll loop. It takes a listening socket from the service
 * manager or binds one, then accepts clients, reads their requests, has them answered through the
 * Switcher and sends the replies back. A client is checked when it connects and again at each
 * request; a failed check, a bad request or a failed send closes its connection. Requests run one
 * after another, so a slow one holds up the rest.
 */
#include "linux/system/LowPowerHelperServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "base/LogLimiter.h"
#include "linux/process/PosixProcessRunner.h"
#include "linux/system/InstalledApplication.h"
#include "linux/system/SysfsChargeThreshold.h"
#include "system/HelperProtocol.h"
#include "system/LowPowerHelper.h"

namespace voltaro {
namespace {

// Larger than any valid request, so a longer one shows as truncated.
constexpr std::size_t kReceiveBufferSizeInBytes = 64;
// Clients served at once; more wait in the listen backlog.
constexpr std::size_t kMaxClients = 16;
constexpr int kListenBacklog = 8;

std::string lastError() { return std::strerror(errno); }

// The clock of the helper's own poll loop.
AbsoluteTime monotonicNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int socketFromServiceManager() {
  // The 1 removes the service manager's variables from the environment, so programs started later
  // don't take the socket for theirs. Anything but exactly one listening SOCK_SEQPACKET socket
  // gives -1, and the caller binds its own.
  if (sd_listen_fds(1) != 1) return -1;
  int fd = SD_LISTEN_FDS_START;
  if (sd_is_socket_unix(fd, SOCK_SEQPACKET, 1, nullptr, 0) <= 0) return -1;
  return fd;
}

// Listens first under a staging name and then renames it into place, so a
// client that sees the socket at `path` can connect at once.
int bindSocket(const std::filesystem::path& path, const Logger& log) {
  const std::filesystem::path staging = path.string() + ".new";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The staging name is four bytes longer than the path and needs an ending null: with 108 bytes
  // in sun_path, the path may have 103.
  if (staging.native().size() >= sizeof address.sun_path) {
    log.error("Couldn't listen on %{public}s: %{public}s", path.string(), "path too long");
    return -1;
  }
  std::memcpy(address.sun_path, staging.c_str(), staging.native().size());
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ::unlink(staging.c_str());
  // The order matters: a staging file left from an earlier run is gone by now, or bind would fail,
  // and the socket gets its mode and listens before the rename puts it in place. Mode 0666 lets
  // any user connect; checkPeer decides who is served.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(staging.c_str(), 0666) != 0 || ::listen(fd, kListenBacklog) != 0 ||
      ::rename(staging.c_str(), path.c_str()) != 0) {
    // Logged before the cleanup, which could change errno.
    log.error("Couldn't listen on %{public}s: %{public}s", path.string(), lastError());
    if (fd >= 0) ::close(fd);
    ::unlink(staging.c_str());
    return -1;
  }
  return fd;
}

class Server {
 public:
  Server(int listener, const PeerRule& clientRule, Switcher& switcher)
      : listener_(listener), clientRule_(clientRule), switcher_(switcher) {}

  void run() {
    for (;;) {
      // Rebuilt each round, with the listener at 0 and clients from 1. Serving walks this copy, so
      // drop may erase from clients_ meanwhile.
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (int client : clients_) fds.push_back({client, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), millisecondsToNextSummary()) < 0) {
        if (errno == EINTR) continue;
        log_.error("Couldn't wait for clients: %{public}s", lastError());
        return;
      }
      clientLog_.writeDueSummaries(monotonicNow());
      for (std::size_t i = 1; i < fds.size(); ++i) {
        // Any event counts, not just POLLIN: a hangup or error must reach recv to get the client
        // dropped, or poll would keep returning at once.
        if (fds[i].revents != 0) serve(fds[i].fd);
      }
      // Comes after serving, so places freed by dropped clients count for the newcomer. One is
      // accepted per round; poll reports the rest again.
      if (fds[0].revents & POLLIN) accept();
    }
  }

 private:
  // Any local user can connect: what clients cause is logged within limits.
  template <typename... Args>
  void logClient(LogLevel level, std::string_view format, const Args&... args) {
    clientLog_.write(monotonicNow(), level, format, formatLogLine(format, args...));
  }

  // -1 (no limit) while no summary is due.
  int millisecondsToNextSummary() const {
    const auto due = clientLog_.nextSummaryDue();
    if (!due) return -1;
    // Rounded up, as 0.4 ms cut to 0 would make the loop spin until the summary is due. An overdue
    // one gives 0.
    const double milliseconds = std::ceil((*due - monotonicNow()) * 1000);
    return static_cast<int>(std::clamp(milliseconds, 0.0, static_cast<double>(INT_MAX)));
  }

  void accept() {
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // With 16 clients connected, the next is accepted and closed at once, so it sees the
    // connection end instead of waiting.
    if (clients_.size() >= kMaxClients) {
      logClient(LogLevel::error, "Couldn't accept a client: %{public}s", "too many clients");
      ::close(client);
      return;
    }
    if (std::optional<std::string> refusal = checkPeer(client, clientRule_)) {
      logClient(LogLevel::error, "Couldn't accept a client: %{public}s", *refusal);
      ::close(client);
      return;
    }
    logClient(LogLevel::info, "Client connected");
    clients_.push_back(client);
  }

  void serve(int client) {
    std::uint8_t buffer[kReceiveBufferSizeInBytes];
    ssize_t length = ::recv(client, buffer, sizeof buffer, MSG_TRUNC | MSG_DONTWAIT);
    if (length < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (length <= 0) return drop(client);
    std::size_t size = static_cast<std::size_t>(length);
    // MSG_TRUNC returned the real length, so a request of 80 bytes shows as 80 though 64 were
    // stored.
    if (size > sizeof buffer) {
      logClient(LogLevel::error, "Couldn't read a request: %{public}s", "oversized request");
      return drop(client);
    }
    // Checked again now: the session may have ended, or the connecting
    // process have become another program, since the connection was accepted.
    if (std::optional<std::string> refusal = checkPeer(client, clientRule_)) {
      logClient(LogLevel::error, "Couldn't serve a request: %{public}s", *refusal);
      return drop(client);
    }
    std::optional<std::vector<std::uint8_t>> reply = answerHelperRequest(switcher_, std::span(buffer, size));
    if (!reply) {
      logClient(LogLevel::error, "Couldn't read a request: %{public}s", "malformed or unknown request");
      return drop(client);
    }
    if (::send(client, reply->data(), reply->size(), MSG_NOSIGNAL) < 0) drop(client);
  }

  void drop(int client) {
    ::close(client);
    std::erase(clients_, client);
  }

  int listener_;
  // Referenced, not copied: the rule and the switcher must outlive the server.
  const PeerRule& clientRule_;
  Switcher& switcher_;
  std::vector<int> clients_;
  Logger log_{"LowPowerHelper"};
  LogLimiter clientLog_{"LowPowerHelper"};
};

}  // namespace

LowPowerHelperSettings installedHelperSettings() {
  return {installedHelperEndpoint(), installedPowerTool(), kPowerSupplyRoot};
}

int runLowPowerHelper(const LowPowerHelperSettings& settings) {
  Logger log("LowPowerHelper");
  int listener = socketFromServiceManager();
  if (listener < 0) listener = bindSocket(settings.endpoint.socketPath, log);
  if (listener < 0) return 1;
  PosixProcessRunner runner;
  // Looked up once at the start; null when no battery has a threshold file, and the Switcher is
  // then given null.
  std::unique_ptr<ChargeLimitBackend> chargeLimit = makeSysfsChargeLimit(settings.powerSupplyRoot);
  Switcher switcher(runner, settings.toolPath, chargeLimit.get());
  log.info("Listening for clients");
  Server(listener, settings.endpoint.clientRule, switcher).run();
  // run returns when poll fails for good, so getting here is a failure too.
  return 1;
}

}  // namespace voltaro
