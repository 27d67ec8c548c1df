/*
 * Serves centrals on a Unix stream socket from the main loop: the constructor binds the socket and
 * reports the state through the loop, accept takes connections, receive cuts their bytes into
 * frames for handle, and disconnect tears a connection down and tells the delegate. Connections
 * are keyed by descriptor, a number the system may hand out again once closed, so whatever refers
 * to it must be dropped before the close. updateListening follows changes in the connection count,
 * the state and the descriptor shortage, so the listener is watched only while a connection can be
 * taken. The free functions at the end find the socket path and test whether a hub answers there.
 */
#include "linux/loopback/LoopbackPeripheral.h"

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

std::string errnoText() { return std::strerror(errno); }

bool isListenedOn(const sockaddr_un& address) {
  const Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // A leftover socket file without a listener refuses the connection, which is how it is told from
  // a running hub.
  return probe.fd >= 0 && ::connect(probe.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace

loopback::OwnedFd::~OwnedFd() {
  if (fd >= 0) ::close(fd);
}

LoopbackPeripheral::LoopbackPeripheral(MainLoop& loop, PeripheralDelegate& delegate, std::filesystem::path socketPath)
    : loop_(loop), delegate_(&delegate), socketPath_(std::move(socketPath)) {
  const bool listening = listen();
  loop_.post(lifetime_.guard([this, listening] {
    // Set before updateListening, which watches the listener only in the poweredOn state.
    state_ = listening ? PeripheralState::poweredOn : PeripheralState::unsupported;
    if (delegate_) delegate_->peripheralDidUpdateState(state_);
    updateListening();
  }));
}

LoopbackPeripheral::~LoopbackPeripheral() {
  for (const auto& [fd, connection] : connections_) {
    loop_.cancel(connection->watch);
    loop_.cancel(connection->deadline);
  }
  loop_.cancel(acceptRetry_);
  // listener_ is set only once bind, chmod and listen have all worked. Without this return, an
  // instance turned away because another hub listens there would delete that hub's socket file.
  if (!listener_) return;
  loop_.cancel(listenerWatch_);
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
  // symlink_status doesn't follow links, and only a socket is removed. An ordinary file or a link
  // at this path stays, and bind then fails on it.
  if (std::filesystem::is_socket(std::filesystem::symlink_status(socketPath_, error))) {
    if (isListenedOn(address)) {
      log_.error("Couldn't listen on %{public}s: %{public}s", path, "another hub listens there");
      return false;
    }
    std::filesystem::remove(socketPath_, error);  // left by an earlier run
  }
  auto listener = std::make_unique<Fd>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listener->fd < 0) {
    log_.error("Couldn't listen on %{public}s: %{public}s", path, errnoText());
    return false;
  }
  // The runtime folder is the user's own (0700), so the moment before chmod exposes nothing.
  if (::bind(listener->fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener->fd, 16) != 0) {
    log_.error("Couldn't listen on %{public}s: %{public}s", path, errnoText());
    return false;
  }
  listener_ = std::move(listener);
  log_.info("Sharing over the loopback socket %{public}s", path);
  return true;
}

// The listener is watched while it can take a connection: under the cap or
// with one to evict, and with descriptors to spare. Otherwise it stays
// readable and must be left alone.
void LoopbackPeripheral::updateListening() {
  const bool hasRoom = connections_.size() < kMaxConnections || evictable();
  const bool wanted = listener_ && state_ == PeripheralState::poweredOn && !outOfDescriptors_ && hasRoom;
  // A watch of 0 means the listener isn't watched, so repeated calls with the same outcome change
  // nothing.
  if (wanted && listenerWatch_ == 0) {
    listenerWatch_ = loop_.watchReadable(listener_->fd, [this] { accept(); });
  } else if (!wanted && listenerWatch_ != 0) {
    loop_.cancel(listenerWatch_);
    listenerWatch_ = 0;
  }
}

void LoopbackPeripheral::accept() {
  // Takes connections until accept4 has none waiting. updateListening at the end of a turn may
  // drop the watch when the limit is reached, and that ends the loop too.
  while (listenerWatch_ != 0) {
    const int fd = ::accept4(listener_->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) restListener(errnoText());
      return;
    }
    // Owned before the checks, so that each continue below closes the descriptor.
    auto socket = std::make_unique<Fd>(fd);
    ucred peer{};
    socklen_t size = sizeof(peer);
    // The kernel supplies the peer's user, and it must match the effective user of this process. A
    // failed lookup is treated like another user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      centralLog_.error("Couldn't accept a central: %{public}s", "it belongs to another user");
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      // At the limit the listener stays watched only while some connection can be evicted. The new
      // socket is already open, so its descriptor can't be the one evicted here.
      if (const auto oldest = evictable()) {
        centralLog_.info("Closing a central: %{public}s", "a newer one took its place at the connection limit");
        disconnect(*oldest);
      }
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = std::move(socket);
    connection->serial = nextSerial_++;
    connection->watch = loop_.watchReadable(fd, [this, fd] { receive(fd); });
    connection->lastFrame = loop_.now();
    // The delegate knows the connection by these random bytes, not by the descriptor, whose number
    // may come back for a later central.
    crypto::randomBytes(connection->central);
    connections_[fd] = std::move(connection);
    armDeadline(fd);
    centralLog_.info("A central connected");
    updateListening();
  }
}

// The oldest connection that never wrote a message that opened.
std::optional<int> LoopbackPeripheral::evictable() const {
  std::optional<int> oldest;
  for (const auto& [fd, connection] : connections_) {
    if (connection->hasOpenedAMessage) continue;
    // Age goes by serial, because descriptor numbers are reused: with serial 7 on descriptor 12
    // and serial 9 on descriptor 10, descriptor 12 is chosen.
    if (!oldest || connection->serial < connections_.at(*oldest)->serial) oldest = fd;
  }
  return oldest;
}

// Out of descriptors the listener stays readable: it rests until one of our
// connections closes or kAcceptRetrySeconds pass.
void LoopbackPeripheral::restListener(const std::string& reason) {
  centralLog_.error("Couldn't accept a central: %{public}s", reason);
  outOfDescriptors_ = true;
  const auto retry = [this] {
    // The posted task has run, so its handle is forgotten before the listener is tried again.
    acceptRetry_ = 0;
    outOfDescriptors_ = false;
    updateListening();
  };
  acceptRetry_ = loop_.post(lifetime_.guard(retry), kAcceptRetrySeconds);
  updateListening();
}

// One read per call (the watch is level-triggered), so a central that keeps
// sending cannot starve the others.
void LoopbackPeripheral::receive(int fd) {
  std::uint8_t buffer[4096];
  const auto count = ::recv(fd, buffer, sizeof(buffer), 0);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // Zero means the central closed its end; a negative count here is a real error, since the
  // harmless ones returned above.
  if (count <= 0) {
    disconnect(fd);
    return;
  }
  connections_.at(fd)->reader.append(std::span(buffer, static_cast<std::size_t>(count)));
  // The connection is looked up afresh on every turn, in case handling a frame has removed it. A
  // reference held across handle could dangle.
  while (connections_.contains(fd)) {
    const auto body = connections_.at(fd)->reader.next();
    const auto frame = body ? loopback::decodeCentralFrame(*body) : std::nullopt;
    // A body that doesn't decode ends the link just like a broken stream. Frames ahead of it in
    // the same read have already been handled.
    if (connections_.at(fd)->reader.isBroken() || (body && !frame)) {
      disconnect(fd);
      return;
    }
    if (!frame) break;
    connections_.at(fd)->lastFrame = loop_.now();
    handle(fd, *frame);
  }
  // Comes after the frames, so the deadline reflects subscriptions and left-over bytes as they now
  // stand.
  if (connections_.contains(fd)) armDeadline(fd);
}

// A frame begun must end within kPartialFrameLimitSeconds of its first
// bytes; between frames a central without a subscription may stay silent for
// kIdleLimitSeconds. A subscriber may wait for notifications for ever.
void LoopbackPeripheral::armDeadline(int fd) {
  Connection& connection = *connections_.at(fd);
  // partialSince keeps the time when bytes were first left over, so a central that sends one byte
  // at a time doesn't push its deadline back. It is cleared when a read ends on a frame boundary.
  if (!connection.reader.hasPartialFrame()) {
    connection.partialSince.reset();
  } else if (!connection.partialSince) {
    connection.partialSince = loop_.now();
  }
  std::optional<AbsoluteTime> due;
  const char* reason = nullptr;
  if (connection.partialSince) {
    due = *connection.partialSince + kPartialFrameLimitSeconds;
    reason = "a frame didn't arrive whole in time";
  } else if (connection.subscriptions.empty()) {
    due = connection.lastFrame + kIdleLimitSeconds;
    reason = "it stayed idle without a subscription";
  }
  // Each call replaces the deadline. A subscriber with no partial frame ends up with none.
  loop_.cancel(connection.deadline);
  connection.deadline = 0;
  if (!due) return;
  const auto close = [this, fd, reason] {
    // The lookup can't miss, because disconnect cancels the deadline along with the connection.
    // The handle is cleared since this task is already running.
    connections_.at(fd)->deadline = 0;
    centralLog_.info("Closing a central: %{public}s", reason);
    disconnect(fd);
  };
  connection.deadline = loop_.post(lifetime_.guard(close), *due - loop_.now());
}

void LoopbackPeripheral::disconnect(int fd) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  // Taken out of the map before the delegate is called, so a nested disconnect for the same
  // descriptor returns early. The object itself lives to the end of the function, as its
  // subscriptions and central are still needed below.
  const std::unique_ptr<Connection> connection = std::move(found->second);
  connections_.erase(found);
  loop_.cancel(connection->watch);
  loop_.cancel(connection->deadline);
  // Entries that name this descriptor must go before it closes, or they could be matched to a
  // later connection with the same number.
  std::erase_if(pending_, [fd](const auto& entry) { return entry.second.connection == fd; });
  ::shutdown(connection->socket->fd, SHUT_RDWR);
  connection->socket.reset();
  centralLog_.info("A central disconnected");
  // A descriptor is free again, and there is room under the cap.
  loop_.cancel(acceptRetry_);
  acceptRetry_ = 0;
  outOfDescriptors_ = false;
  updateListening();
  // Each subscription is reported as ended before the disconnect itself, and delegate_ is tested
  // again before each call.
  for (const Uuid& characteristic : connection->subscriptions) {
    if (delegate_) delegate_->peripheralCentralDidUnsubscribe(connection->central, characteristic);
  }
  if (delegate_) delegate_->peripheralCentralDidDisconnect(connection->central);
}

std::optional<std::filesystem::path> defaultLoopbackSocketPath() {
  const auto runtime = xdgRuntimeDir();
  if (!runtime) return std::nullopt;
  return *runtime / "voltaro-hub.socket";
}

std::optional<std::filesystem::path> loopbackHubSocketPath() {
  // An empty variable counts as unset and falls through to the default path.
  if (const char* path = std::getenv(kHubSocketVariable); path != nullptr && *path != '\0') {
    return std::filesystem::path(path);
  }
  return defaultLoopbackSocketPath();
}

// Makes a real connection and drops it at once, so a running hub may briefly see a central come
// and go. A path that is empty or too long gives false.
bool loopbackHubListens(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  const std::string path = socketPath.string();
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  return isListenedOn(address);
}

}  // namespace voltaro
