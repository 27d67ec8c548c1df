#include "linux/loopback/LoopbackPeripheral.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Files.h"
#include "hub/Crypto.h"

namespace voltaro {

using loopback::Answer;
using loopback::Bytes;
using loopback::FrameType;

namespace {

using Fd = loopback::OwnedFd;

struct WaitOutcome {
  bool woken = false;
  bool failed = false;
  std::vector<int> ready;
};

std::string errnoText() { return std::strerror(errno); }

bool isListenedOn(const sockaddr_un& address) {
  const Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return probe.fd >= 0 && ::connect(probe.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace

loopback::OwnedFd::~OwnedFd() {
  if (fd >= 0) ::close(fd);
}

LoopbackPeripheral::LoopbackPeripheral(MainLoop& loop, PeripheralDelegate& delegate, std::filesystem::path socketPath,
                                       int waitMilliseconds)
    : loop_(loop), delegate_(&delegate), socketPath_(std::move(socketPath)), waitMilliseconds_(waitMilliseconds) {
  const bool listening = listen();
  loop_.post(lifetime_.guard([this, listening] {
    state_ = listening ? PeripheralState::poweredOn : PeripheralState::unsupported;
    if (delegate_) delegate_->peripheralDidUpdateState(state_);
    if (listening) arm();
  }));
}

LoopbackPeripheral::~LoopbackPeripheral() {
  if (!shared_) return;
  const std::uint8_t byte = 1;
  [[maybe_unused]] const auto written = ::write(shared_->wakeWrite->fd, &byte, 1);
  std::error_code ignored;
  std::filesystem::remove(socketPath_, ignored);
}

bool LoopbackPeripheral::listen() {
  sockaddr_un address{};
  const std::string path = socketPath_.string();
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    log_.error("Couldn't listen on %{public}s: %{public}s", path, "the path is too long");
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  std::error_code error;
  if (std::filesystem::is_socket(std::filesystem::symlink_status(socketPath_, error))) {
    if (isListenedOn(address)) {
      log_.error("Couldn't listen on %{public}s: %{public}s", path, "another hub listens there");
      return false;
    }
    std::filesystem::remove(socketPath_, error);  // left by an earlier run
  }
  auto listener = std::make_shared<Fd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  int pipeEnds[2] = {-1, -1};
  if (listener->fd < 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    log_.error("Couldn't listen on %{public}s: %{public}s", path, errnoText());
    return false;
  }
  auto wakeRead = std::make_shared<Fd>(pipeEnds[0]);
  auto wakeWrite = std::make_shared<Fd>(pipeEnds[1]);
  // The runtime folder is the user's own (0700), so the moment before chmod exposes nothing.
  if (::bind(listener->fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener->fd, 16) != 0) {
    log_.error("Couldn't listen on %{public}s: %{public}s", path, errnoText());
    return false;
  }
  shared_ = std::make_shared<Shared>(Shared{std::move(listener), std::move(wakeRead), std::move(wakeWrite)});
  log_.info("Sharing over the loopback socket %{public}s", path);
  return true;
}

void LoopbackPeripheral::arm() {
  std::vector<std::shared_ptr<Fd>> watched = {shared_->wakeRead, shared_->listener};
  for (const auto& [fd, connection] : connections_) watched.push_back(connection->socket);
  loop_.runInBackground<WaitOutcome>(
      [watched = std::move(watched), timeout = waitMilliseconds_] {
        std::vector<pollfd> polls;
        for (const auto& fd : watched) polls.push_back({fd->fd, POLLIN, 0});
        WaitOutcome outcome;
        const int count = ::poll(polls.data(), polls.size(), timeout);
        if (count < 0 && errno != EINTR) outcome.failed = true;
        if (count <= 0) return outcome;
        if (polls[0].revents != 0) {
          outcome.woken = true;
          return outcome;
        }
        for (std::size_t i = 1; i < polls.size(); ++i) {
          if (polls[i].revents != 0) outcome.ready.push_back(polls[i].fd);
        }
        return outcome;
      },
      lifetime_.guard([this](WaitOutcome outcome) {
        if (outcome.woken) return;
        if (outcome.failed) {
          log_.error("Couldn't wait for centrals: %{public}s", "poll failed");
          return;
        }
        handleReady(outcome.ready);
      }));
}

void LoopbackPeripheral::handleReady(const std::vector<int>& ready) {
  for (const int fd : ready) {
    if (fd == shared_->listener->fd) {
      accept();
    } else if (connections_.contains(fd)) {
      receive(fd);
    }
  }
  arm();
}

void LoopbackPeripheral::accept() {
  while (true) {
    const int fd = ::accept4(shared_->listener->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    auto socket = std::make_shared<Fd>(fd);
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      log_.error("Couldn't accept a central: %{public}s", "it belongs to another user");
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = std::move(socket);
    crypto::randomBytes(connection->central);
    connections_[fd] = std::move(connection);
    log_.info("A central connected");
  }
}

// One read per wake-up, so a central that keeps sending cannot starve the others.
void LoopbackPeripheral::receive(int fd) {
  std::uint8_t buffer[4096];
  const auto count = ::recv(fd, buffer, sizeof(buffer), 0);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (count <= 0) {
    disconnect(fd);
    return;
  }
  connections_.at(fd)->reader.append(std::span(buffer, static_cast<std::size_t>(count)));
  while (connections_.contains(fd)) {
    const auto body = connections_.at(fd)->reader.next();
    const auto frame = body ? loopback::decodeCentralFrame(*body) : std::nullopt;
    if (connections_.at(fd)->reader.isBroken() || (body && !frame)) {
      disconnect(fd);
      return;
    }
    if (!frame) return;
    handle(fd, *frame);
  }
}

void LoopbackPeripheral::disconnect(int fd) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  const std::unique_ptr<Connection> connection = std::move(found->second);
  connections_.erase(found);
  std::erase_if(pending_, [fd](const auto& entry) { return entry.second.connection == fd; });
  ::shutdown(connection->socket->fd, SHUT_RDWR);
  log_.info("A central disconnected");
  for (const Uuid& characteristic : connection->subscriptions) {
    if (delegate_) delegate_->peripheralCentralDidUnsubscribe(connection->central, characteristic);
  }
}

std::optional<std::filesystem::path> defaultLoopbackSocketPath() {
  const auto runtime = xdgRuntimeDir();
  if (!runtime) return std::nullopt;
  return *runtime / "voltaro-hub.socket";
}

std::optional<std::filesystem::path> loopbackHubSocketPath() {
  if (const char* path = std::getenv(kHubSocketVariable); path != nullptr && *path != '\0') {
    return std::filesystem::path(path);
  }
  return defaultLoopbackSocketPath();
}

bool loopbackHubListens(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  const std::string path = socketPath.string();
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return isListenedOn(address);
}

}  // namespace voltaro
