/*
 * Drives the central's end of the link over a Unix stream socket: a request is encoded and sent,
 * then receiveFor polls, feeds the frame reader and sorts decoded frames into a queue of answers
 * and a queue of notifications. request and nextNotification both loop on receiveFor until their
 * own queue has an entry or their time is up, so either may fill the other's queue. Answers carry
 * no request number and are taken in order of arrival. The queues, the reader and closed_ have no
 * lock, so an instance must not be used from two threads at once.
 */
#include "linux/loopback/LoopbackCentral.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace voltaro {

using loopback::Bytes;

namespace {

// Caps one poll while pump is set, so that a hub on the same thread gets a turn between slices; a
// 5000 ms wait is then made of many polls of at most 5 ms.
constexpr int kPumpSliceMilliseconds = 5;

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::unique_ptr<LoopbackCentral> LoopbackCentral::connect(const std::filesystem::path& socketPath,
                                                          int timeoutMilliseconds) {
  auto opened = open(socketPath, timeoutMilliseconds);
  if (auto* central = std::get_if<std::unique_ptr<LoopbackCentral>>(&opened)) return std::move(*central);
  return nullptr;
}

std::variant<std::unique_ptr<LoopbackCentral>, std::string> LoopbackCentral::open(
    const std::filesystem::path& socketPath, int timeoutMilliseconds) {
  sockaddr_un address{};
  const std::string path = socketPath.string();
  // The path must be shorter than sun_path, because the zero-filled address supplies the
  // terminator that memcpy leaves out.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::string("the socket path is too long");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string(std::strerror(errno));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    // No file, or a file left behind with nobody listening: no hub runs.
    if (error == ENOENT || error == ECONNREFUSED) return std::string("nothing listens there (is VoltaroMac running?)");
    if (error == EACCES || error == EPERM) return std::string("the connection was refused: ") + std::strerror(error);
    return std::string(std::strerror(error));
  }
  return std::unique_ptr<LoopbackCentral>(new LoopbackCentral(fd, timeoutMilliseconds));
}

LoopbackCentral::~LoopbackCentral() { ::close(fd_); }

bool LoopbackCentral::sendBytes(const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // The socket may take only part of the bytes, so each turn goes on from sent. MSG_NOSIGNAL
    // makes a closed peer an error here instead of a SIGPIPE.
    const auto count = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

// Does at most one poll and one recv, so true says only that the link still holds, not that a
// frame came. Callers look at their queue and call again.
bool LoopbackCentral::receiveFor(int milliseconds) {
  if (closed_) return false;
  if (pump) pump();
  pollfd poll{fd_, POLLIN, 0};
  const int ready = ::poll(&poll, 1, pump ? std::min(milliseconds, kPumpSliceMilliseconds) : milliseconds);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  std::uint8_t buffer[4096];
  const auto count = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (count <= 0) {
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    closed_ = true;
    return false;
  }
  reader_.append(std::span(buffer, static_cast<std::size_t>(count)));
  // One recv may bring several frames or just the end of an earlier one, so the reader is emptied
  // before returning.
  while (const auto body = reader_.next()) {
    const auto frame = loopback::decodeHubFrame(*body);
    if (!frame) {
      closed_ = true;
      return false;
    }
    if (const auto* answer = std::get_if<loopback::Answer>(&*frame)) answers_.push_back(*answer);
    if (const auto* notification = std::get_if<loopback::Notification>(&*frame))
      notifications_.push_back(*notification);
  }
  if (reader_.isBroken()) closed_ = true;
  return !closed_;
}

std::optional<loopback::Answer> LoopbackCentral::request(const loopback::CentralFrame& frame) {
  const auto bytes = loopback::encodeFrame(frame);
  if (!bytes || !sendBytes(*bytes)) return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  while (answers_.empty()) {
    // The limit covers the whole wait: after 1200 of 5000 ms, 3800 are left, however many
    // notifications came in between.
    const auto left = timeoutMilliseconds_ - millisecondsSince(start);
    if (left <= 0 || !receiveFor(static_cast<int>(left))) return std::nullopt;
  }
  const auto answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<LoopbackCentral::ReadOutcome> LoopbackCentral::readWhole(const Uuid& characteristic) {
  ReadOutcome outcome;
  while (true) {
    // The offset travels in 16 bits, so a longer value can't be continued.
    if (outcome.value.size() > 0xFFFF) return std::nullopt;
    const auto answer = request(loopback::Read{characteristic, static_cast<std::uint16_t>(outcome.value.size()),
                                               static_cast<std::uint16_t>(kReadPieceInBytes)});
    if (!answer || answer->type != loopback::FrameType::readResult) return std::nullopt;
    outcome.result = answer->result;
    if (answer->result != AttResult::success) return outcome;
    outcome.value.insert(outcome.value.end(), answer->value.begin(), answer->value.end());
    // A full piece may have more behind it. A value of 400 bytes comes as 182, 182 and 36; one of
    // exactly 364 needs a third, empty answer to end the read.
    if (answer->value.size() < kReadPieceInBytes) return outcome;
  }
}

// A full piece takes 200 bytes of the frame body (16 UUID, 2 offset, 2 length, 180 value). Twenty
// of them and a last one of 74 bytes still fit into 4096, so a value over 3674 bytes gives none
// before anything is sent.
std::optional<AttResult> LoopbackCentral::writeInPieces(const Uuid& characteristic, const Bytes& value) {
  loopback::Write write;
  // The second condition lets an empty value in once, as one piece of zero bytes, because a batch
  // without pieces can't be encoded. A value of 400 bytes gives offsets 0, 180 and 360.
  for (std::size_t offset = 0; offset < value.size() || offset == 0; offset += kWritePieceInBytes) {
    const std::size_t size = std::min(kWritePieceInBytes, value.size() - offset);
    const auto from = value.begin() + static_cast<std::ptrdiff_t>(offset);
    write.pieces.push_back(
        {characteristic, static_cast<std::uint16_t>(offset), Bytes(from, from + static_cast<std::ptrdiff_t>(size))});
    if (value.empty()) break;
  }
  const auto answer = request(write);
  if (!answer || answer->type != loopback::FrameType::writeResult) return std::nullopt;
  return answer->result;
}

std::optional<loopback::Notification> LoopbackCentral::nextNotification(int timeoutMilliseconds) {
  const auto start = std::chrono::steady_clock::now();
  while (notifications_.empty()) {
    const auto left = timeoutMilliseconds - millisecondsSince(start);
    if (left <= 0 || !receiveFor(static_cast<int>(left))) return std::nullopt;
  }
  auto notification = notifications_.front();
  notifications_.pop_front();
  return notification;
}

bool LoopbackCentral::waitForClose() {
  const auto start = std::chrono::steady_clock::now();
  while (!closed_ && millisecondsSince(start) < timeoutMilliseconds_) {
    receiveFor(static_cast<int>(timeoutMilliseconds_ - millisecondsSince(start)));
  }
  return closed_;
}

}  // namespace voltaro
