/*
 * Asks sway over its IPC socket for the workspaces and keeps the visible ones' rectangles, without
 * blocking the loop. ask() connects, sends and sets a watch; readable() gathers the reply across
 * calls until it is whole; finish() ends the exchange. An open fd_ means a request is under way,
 * so areas() starts no second one.
 */
#include "linux/panel/SwayWorkArea.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Json.h"

namespace voltaro {
namespace {

void appendWord(std::string& out, std::uint32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

std::optional<double> number(const Json& object, std::string_view key) { return jsonField<double>(object, key).value; }

}  // namespace

std::string swayIpcMessage(std::uint32_t type, std::string_view payload) {
  std::string message(kSwayIpcMagic);
  appendWord(message, static_cast<std::uint32_t>(payload.size()));
  appendWord(message, type);
  message.append(payload);
  return message;
}

std::optional<std::uint32_t> swayIpcPayloadLength(std::string_view header) {
  // The size check also guards the copy below, which reads bytes 6 to 9. A header still arriving
  // gives none, and readable() then waits for more.
  if (header.size() < kSwayIpcHeaderSizeInBytes || !header.starts_with(kSwayIpcMagic)) return std::nullopt;
  std::uint32_t length = 0;
  std::memcpy(&length, header.data() + kSwayIpcMagic.size(), sizeof length);
  return length;
}

std::vector<ScreenRect> parseSwayWorkAreas(std::string_view reply) {
  std::vector<ScreenRect> areas;
  const std::optional<Json> document = parseJson(reply);
  if (!document || !document->is_array()) return areas;
  for (const Json& workspace : *document) {
    // A missing field compares unequal to true as well, so such a workspace is skipped.
    if (jsonField<bool>(workspace, "visible").value != true) continue;
    const std::optional<Json> rect = jsonField<Json>(workspace, "rect").value;
    if (!rect) continue;
    const auto x = number(*rect, "x"), y = number(*rect, "y");
    const auto width = number(*rect, "width"), height = number(*rect, "height");
    // Negative x or y is accepted; only the size must be positive.
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) continue;
    areas.push_back({*x, *y, *width, *height});
  }
  return areas;
}

SwayWorkArea::SwayWorkArea(MainLoop& loop, std::string socketPath) : loop_(loop), socketPath_(std::move(socketPath)) {
  ask();
}

SwayWorkArea::~SwayWorkArea() { finish(); }

// Returns the previous answer even when it has just asked again, so a change shows up one call
// later at the earliest.
std::vector<ScreenRect> SwayWorkArea::areas() {
  // A bar may have come or gone since: the next opening reads the answer.
  if (fd_ < 0) ask();
  return areas_;
}

void SwayWorkArea::ask() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path leaves no room for the terminating NUL that the copy below
  // includes.
  if (socketPath_.empty() || socketPath_.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const std::string request = swayIpcMessage(kSwayGetWorkspaces);
  // A local socket connects at once or not at all; the short request fits
  // its buffer.
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    // Each later areas() call tries again after a failure, so the flag keeps the log to one line.
    if (!hasLoggedFailure_) {
      log_.error("Couldn't ask sway for its work area: %{public}s", std::string(std::strerror(errno)));
      hasLoggedFailure_ = true;
    }
    finish();
    return;
  }
  // Bytes left from the previous reply would otherwise be taken for the start of this one.
  reply_.clear();
  watch_ = loop_.watchReadable(fd_, [this] { readable(); });
}

void SwayWorkArea::readable() {
  char buffer[4096];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) reply_.append(buffer, static_cast<std::size_t>(n));
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  const std::optional<std::uint32_t> length = swayIpcPayloadLength(reply_);
  // An announced length of 500 needs 514 bytes in reply_. If the connection ends earlier, areas_
  // keeps its last value.
  const bool whole = length && reply_.size() >= kSwayIpcHeaderSizeInBytes + *length;
  if (whole) areas_ = parseSwayWorkAreas(std::string_view(reply_).substr(kSwayIpcHeaderSizeInBytes, *length));
  if (whole || n <= 0) finish();
}

void SwayWorkArea::finish() {
  // The watch goes before the descriptor is closed, since the system may hand the same number to
  // another file. Resetting both fields makes a second call harmless, as when the destructor
  // follows a completed reply.
  if (watch_ != 0) loop_.cancel(watch_);
  watch_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace voltaro
