#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/Log.h"
#include "base/LogLimiter.h"
#include "base/MainLoop.h"
#include "hub/Peripheral.h"
#include "linux/loopback/LoopbackFrames.h"

namespace voltaro {

namespace loopback {
// A file descriptor closed with its last owner.
struct OwnedFd {
  explicit OwnedFd(int value) : fd(value) {}
  ~OwnedFd();
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int fd;
};
}  // namespace loopback

// A peripheral without radio: centrals are processes of the same user that
// connect to a Unix socket (mode 0600) and speak the loopback frames. One
// connection is one central with a random identifier. A central must first
// discover the advertised service by its UUID; requests on anything else get
// result 10. The listening socket and every connection are watched on the
// loop; all handling and all delegate calls are on the main thread. A central
// that breaks the framing, stalls inside a frame or idles without a
// subscription is disconnected alone. The lines that centrals cause are limited.
class LoopbackPeripheral final : public PeripheralManager {
 public:
  // A phone needs one connection; a few dozen leave room for tools and
  // tablets, yet a runaway local process cannot take every descriptor. At the
  // cap a newcomer takes the place of the oldest connection that never wrote
  // a message that opened (one answered 0 or 6), subscribed or not; when every
  // one has, the listener is not watched and newcomers wait in the backlog.
  static constexpr std::size_t kMaxConnections = 32;
  // A central writes each frame at once; one left unfinished this long is
  // stalled or hostile, and holds its buffer.
  static constexpr double kPartialFrameLimitSeconds = 5;
  // A central without a subscription reads or writes and goes; one silent
  // this long has forgotten its connection.
  static constexpr double kIdleLimitSeconds = 60;
  // Out of descriptors, the listener rests this long before the next accept
  // (sooner when a connection closes): a readable listener must not spin.
  static constexpr double kAcceptRetrySeconds = 1;

  LoopbackPeripheral(MainLoop& loop, PeripheralDelegate& delegate, std::filesystem::path socketPath);
  ~LoopbackPeripheral() override;
  LoopbackPeripheral(const LoopbackPeripheral&) = delete;
  LoopbackPeripheral& operator=(const LoopbackPeripheral&) = delete;

  PeripheralState state() const override { return state_; }
  void setDelegate(PeripheralDelegate* delegate) override { delegate_ = delegate; }
  void removeAllServices() override;
  void addService(const ServiceDefinition& service) override;
  void startAdvertising(const std::vector<Uuid>& serviceUUIDs) override;
  void stopAdvertising() override { advertised_.clear(); }
  bool isAdvertising() const override { return !advertised_.empty(); }
  void respondToRead(RequestId request, AttResult result, const std::vector<std::uint8_t>& value) override;
  void respondToWrite(RequestId firstRequest, AttResult result) override;
  bool updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) override;

  std::size_t connectionCount() const { return connections_.size(); }

 private:
  struct Connection {
    std::unique_ptr<loopback::OwnedFd> socket;
    std::uint64_t serial = 0;  // tells a reused descriptor's connection apart
    MainLoop::TaskId watch = 0;
    MainLoop::TaskId deadline = 0;  // closes it when stalled or idle
    AbsoluteTime lastFrame = 0;
    std::optional<AbsoluteTime> partialSince;
    CentralId central{};
    loopback::FrameReader reader;
    std::optional<Uuid> service;  // discovered
    std::set<Uuid> subscriptions;
    bool hasOpenedAMessage = false;  // it knows the pairing: never evicted
  };
  struct Pending {
    int connection = -1;
    std::uint16_t maximum = 0;
  };

  bool listen();
  void updateListening();
  void accept();
  void restListener(const std::string& reason);
  std::optional<int> evictable() const;
  void receive(int fd);
  void armDeadline(int fd);
  void handle(int fd, const loopback::CentralFrame& frame);
  void answer(int fd, loopback::FrameType type, AttResult result, const loopback::Bytes& value = {});
  bool send(int fd, const loopback::Bytes& frame);
  void disconnect(int fd);
  std::optional<std::uint8_t> propertiesInService(int fd, const Uuid& characteristic) const;

  MainLoop& loop_;                // non-owned
  PeripheralDelegate* delegate_;  // non-owned; none after setDelegate(nullptr)
  std::filesystem::path socketPath_;
  PeripheralState state_ = PeripheralState::unknown;
  std::unique_ptr<loopback::OwnedFd> listener_;
  MainLoop::TaskId listenerWatch_ = 0;
  bool outOfDescriptors_ = false;
  MainLoop::TaskId acceptRetry_ = 0;
  std::map<int, std::unique_ptr<Connection>> connections_;
  std::uint64_t nextSerial_ = 1;
  std::optional<ServiceDefinition> service_;
  std::vector<Uuid> advertised_;
  std::map<RequestId, Pending> pending_;
  RequestId nextRequest_ = 1;
  Logger log_{"HubLoopback"};
  LimitedLogger centralLog_{loop_, "HubLoopback"};
  Lifetime lifetime_;
};

// Makes LoopbackPeripherals on one socket path.
class LoopbackPeripheralFactory final : public PeripheralFactory {
 public:
  LoopbackPeripheralFactory(MainLoop& loop, std::filesystem::path socketPath)
      : loop_(loop), socketPath_(std::move(socketPath)) {}
  std::unique_ptr<PeripheralManager> makeManager(PeripheralDelegate& delegate) override {
    return std::make_unique<LoopbackPeripheral>(loop_, delegate, socketPath_);
  }

 private:
  MainLoop& loop_;  // non-owned
  std::filesystem::path socketPath_;
};

// $XDG_RUNTIME_DIR/voltaro-hub.socket; none without a runtime folder.
std::optional<std::filesystem::path> defaultLoopbackSocketPath();

inline constexpr const char* kHubSocketVariable = "VOLTARO_HUB_SOCKET";
// VOLTARO_HUB_SOCKET when set, else the default path.
std::optional<std::filesystem::path> loopbackHubSocketPath();

// Whether a hub accepts connections on `socketPath` now.
bool loopbackHubListens(const std::filesystem::path& socketPath);

}  // namespace voltaro
