/*
 * Asks the helper to act over a Unix socket and hands back its answer or an error text. Both forms
 * of a request start alike, in the caller's thread: connect, check the peer, send. The blocking
 * form then waits in poll and serves the charge limit; the other leaves the wait to the main loop
 * and serves Low Power Mode. Reading the charge limit skips the helper and goes straight to sysfs.
 */
#include "linux/system/HelperSocketClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Log.h"
#include "base/UniqueFd.h"
#include "linux/system/SysfsChargeThreshold.h"

namespace voltaro {
namespace {

// A switch of the power profile takes well under a second; this bounds a stuck helper.
constexpr double kRequestTimeoutSeconds = 30;
// A longer reply is reported with its real length and so found out: 20 bytes give 20, which is
// more than 16.
constexpr std::size_t kReceiveBufferSizeInBytes = 16;

// Reads errno, so it must run before another call can change it.
std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

namespace {

// Connects, checks the helper and sends the request: the socket to read the
// reply from, or why not.
std::variant<UniqueFd, std::string> openHelperRequest(const HelperEndpoint& endpoint, const HelperRequest& request) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = endpoint.socketPath.native();
  // The size must stay below that of sun_path, because the zeroed address supplies the ending
  // null: with 108 bytes, 107 is the longest path.
  if (path.size() >= sizeof address.sun_path) return std::string("The helper's socket path is too long");
  std::memcpy(address.sun_path, path.c_str(), path.size());

  // SOCK_SEQPACKET keeps message boundaries, so one send is one whole request and one recv one
  // whole reply.
  UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!socket.isValid()) return systemError("Couldn't create a socket");
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return systemError("Couldn't connect to the helper");
  }
  // Comes before the send, so a process that fails the rule does not get the request.
  if (std::optional<std::string> refusal = checkPeer(socket.get(), endpoint.helperRule)) {
    return "The helper is not trusted: " + *refusal;
  }
  std::vector<std::uint8_t> bytes = encodeHelperRequest(request);
  // MSG_NOSIGNAL turns a helper that has hung up into an error here; without it SIGPIPE could end
  // the application.
  if (::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return systemError("Couldn't send");
  return socket;
}

// Reads the reply once the socket is readable.
HelperResult readHelperReply(int socket) {
  std::uint8_t reply[kReceiveBufferSizeInBytes];
  // MSG_TRUNC makes recv return the message's full length even when the buffer holds less;
  // MSG_DONTWAIT keeps a wakeup without data from blocking the loop.
  ssize_t length = ::recv(socket, reply, sizeof reply, MSG_TRUNC | MSG_DONTWAIT);
  if (length < 0) return systemError("Couldn't read the reply");
  if (length == 0) return std::string("The helper closed the connection");
  std::size_t size = static_cast<std::size_t>(length);
  if (size > sizeof reply) return std::string("The helper's reply is malformed");
  std::optional<bool> value = decodeHelperReply(std::span(reply, size));
  if (!value) return std::string("The helper's reply is malformed");
  return *value;
}

}  // namespace

HelperResult sendHelperRequest(const HelperEndpoint& endpoint, const HelperRequest& request, double timeoutSeconds) {
  auto opened = openHelperRequest(endpoint, request);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  const UniqueFd socket = std::move(std::get<UniqueFd>(opened));
  pollfd waiting{socket.get(), POLLIN, 0};
  // The limit covers the wait for the reply, not the connecting and sending before it; 30 seconds
  // become 30000 ms.
  int ready = ::poll(&waiting, 1, static_cast<int>(timeoutSeconds * 1000));
  if (ready == 0) return std::string("The helper did not answer in time");
  if (ready < 0) return systemError("Couldn't wait for the helper");
  return readHelperReply(socket.get());
}

namespace {

// A request in flight: its socket, watched for the reply, and its time limit.
struct InFlight {
  UniqueFd socket;
  MainLoop::TaskId watch = 0;
  MainLoop::TaskId timeout = 0;
};

// Each request opens its own socket and waits for the reply on the loop; the
// connection object only carries the callbacks and drops them once
// invalidated.
class SocketHelperConnection final : public HelperConnection {
 public:
  SocketHelperConnection(MainLoop& loop, HelperEndpoint endpoint) : loop_(loop), endpoint_(std::move(endpoint)) {}

  void setLowPowerMode(bool on, std::function<void(bool)> onReply,
                       std::function<void(const std::string&)> onError) override {
    auto finish = lifetime_->guard([onReply = std::move(onReply), onError = std::move(onError)](HelperResult result) {
      if (const bool* value = std::get_if<bool>(&result)) {
        onReply(*value);
      } else {
        onError(std::get<std::string>(result));
      }
    });
    auto opened = openHelperRequest(endpoint_, SetLowPowerModeRequest{on});
    if (auto* error = std::get_if<std::string>(&opened)) {
      // Posted, so that onError does not run while the caller is still inside setLowPowerMode.
      loop_.post([finish, result = HelperResult(*error)]() mutable { finish(result); });
      return;
    }
    // Captures the loop, not this connection: the request may outlive it.
    MainLoop& loop = loop_;
    auto request = std::make_shared<InFlight>();
    request->socket = std::move(std::get<UniqueFd>(opened));
    // Whichever of reply and time limit comes first cancels the other, so the request reports
    // once. The watch is cancelled before the socket closes, since a closed descriptor's number
    // may be reused.
    auto end = [&loop](InFlight& ended) {
      loop.cancel(ended.watch);
      loop.cancel(ended.timeout);
      ended.socket.reset();
    };
    request->watch = loop.watchReadable(request->socket.get(), [request, end, finish]() mutable {
      HelperResult result = readHelperReply(request->socket.get());
      end(*request);
      finish(result);
    });
    request->timeout = loop.post(
        [request, end, finish]() mutable {
          end(*request);
          finish(HelperResult(std::string("The helper did not answer in time")));
        },
        kRequestTimeoutSeconds);
  }

  // Callbacks guarded by the old Lifetime are dropped. A request in flight keeps its socket until
  // the reply or the time limit.
  void invalidate() override { lifetime_ = std::make_unique<Lifetime>(); }

 private:
  MainLoop& loop_;  // non-owned
  HelperEndpoint endpoint_;
  std::unique_ptr<Lifetime> lifetime_ = std::make_unique<Lifetime>();
};

class HelperChargeLimit final : public ChargeLimitBackend {
 public:
  HelperChargeLimit(std::unique_ptr<ChargeLimitBackend> sysfs, HelperEndpoint endpoint)
      : sysfs_(std::move(sysfs)), endpoint_(std::move(endpoint)) {}

  std::optional<std::vector<std::int64_t>> offeredLimits() override { return sysfs_->offeredLimits(); }
  std::optional<std::uint8_t> currentLimit() override { return sysfs_->currentLimit(); }
  // Waits up to 30 seconds for the reply. A helper that can't be reached gives false, just like a
  // refusal, and the reason goes to the log.
  std::optional<bool> setLimit(std::uint8_t limit) override {
    HelperResult result = sendHelperRequest(endpoint_, SetChargeLimitRequest{limit}, kRequestTimeoutSeconds);
    if (const bool* accepted = std::get_if<bool>(&result)) return *accepted;
    Logger("ChargeLimit").error("Couldn't reach the helper: %{public}s", std::get<std::string>(result));
    return false;
  }

 private:
  std::unique_ptr<ChargeLimitBackend> sysfs_;
  HelperEndpoint endpoint_;
};

}  // namespace

std::unique_ptr<HelperConnection> SocketHelperConnector::connect(std::function<void()>) {
  // Every request has its own socket, so nothing outlives a request to be
  // invalidated later: a failure arrives as that request's error.
  return std::make_unique<SocketHelperConnection>(loop_, endpoint_);
}

std::unique_ptr<ChargeLimitBackend> makeHelperChargeLimit(const std::filesystem::path& powerSupplyRoot,
                                                          HelperEndpoint endpoint) {
  std::unique_ptr<ChargeLimitBackend> sysfs = makeSysfsChargeLimit(powerSupplyRoot);
  if (!sysfs) return nullptr;
  return std::make_unique<HelperChargeLimit>(std::move(sysfs), std::move(endpoint));
}

}  // namespace voltaro
