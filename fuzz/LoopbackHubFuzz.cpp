// The hub's loopback connections end to end: a broadcaster on a loopback
// peripheral, and up to four centrals in this process that send arbitrary
// bytes, well-formed frames and sealed reports, leave, come back, and let
// virtual time pass. Whatever they do, a central that left is dropped, and
// once every central has gone neither side keeps anything about them.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>

#include "hub/HubBroadcaster.h"
#include "hub/PrivateChannel.h"
#include "linux/loopback/LoopbackFrames.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "testing/ManualLoop.h"
#include "tools/phone/PhonePayloads.h"

using namespace voltaro;

namespace {

constexpr AbsoluteTime kStart = 800'000'000;
constexpr std::size_t kCentrals = 4;

// The input, read from the front; zeros once it runs out.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool atEnd() const { return bytes_.empty(); }
  std::uint8_t byte() {
    if (bytes_.empty()) return 0;
    const std::uint8_t value = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return value;
  }
  loopback::Bytes take(std::size_t count) {
    count = std::min(count, bytes_.size());
    loopback::Bytes taken(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    bytes_ = bytes_.subspan(count);
    return taken;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Plain storage: the exit handler that removes it runs after static destructors.
char folder[] = "/tmp/voltaro-fuzz-XXXXXX";

const std::filesystem::path& socketPath() {
  static const std::filesystem::path path = [] {
    if (::mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    setLogSinks({});
    return std::filesystem::path(folder) / "hub.socket";
  }();
  return path;
}

int connectCentral() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath().c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) std::abort();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);  // the backlog is full while the listener rests
    return -1;
  }
  return fd;
}

// What a central hears is read and dropped, so the hub's sends never fill up.
void drain(int fd) {
  std::uint8_t buffer[4096];
  while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
}

const Uuid& characteristicFor(std::uint8_t pick) {
  static const std::array<Uuid, 5> ids = {HubBroadcaster::readingID, HubBroadcaster::listID, HubBroadcaster::familyID,
                                          HubBroadcaster::reportID, HubBroadcaster::offerID};
  return ids[pick % ids.size()];
}

loopback::Bytes frameFrom(Input& input, const Pairing& pairing, AbsoluteTime now) {
  using namespace loopback;
  const std::uint8_t kind = input.byte();
  const Uuid& characteristic = characteristicFor(input.byte());
  std::optional<Bytes> frame;
  switch (kind % 6) {
    case 0:
      frame = encodeFrame(CentralFrame(Discover{serviceUUID(pairing)}));
      break;
    case 1:
      frame = encodeFrame(CentralFrame(Subscribe{characteristic}));
      break;
    case 2:
      frame = encodeFrame(CentralFrame(Unsubscribe{characteristic}));
      break;
    case 3:
      frame =
          encodeFrame(CentralFrame(Read{characteristic, input.byte(), static_cast<std::uint16_t>(input.byte() * 2)}));
      break;
    case 4: {
      const std::uint16_t offset = input.byte();
      frame = encodeFrame(CentralFrame(Write{{{characteristic, offset, input.take(input.byte())}}}));
      break;
    }
    default: {
      const auto device = static_cast<DeviceKind>(input.byte() % 3);
      const BatteryReading reading{input.byte() % 101, ChargeState::onBattery, now};
      const DeviceReport report{device, reading, {}, {}};
      const auto payload = phone::encodeReportPayload(report, now);
      const auto channel = PrivateChannel::forPairing(pairing);
      if (!payload || !channel) break;
      const auto sealed = channel->seal(*payload, MessageKind::phoneReport, now);
      if (sealed) frame = encodeFrame(CentralFrame(Write{{{HubBroadcaster::reportID, 0, *sealed}}}));
    }
  }
  return frame.value_or(Bytes{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(std::span(data, size));
  ManualLoop loop(kStart);
  LoopbackPeripheralFactory factory(loop, socketPath());
  const Pairing pairing{loopback::Bytes(32, 0x21), "Desk", DeviceKind::mac};
  HubBroadcaster hub(loop, factory, pairing);
  hub.currentReading = [] { return BatteryReading{64, ChargeState::charging, kStart}; };
  hub.startSharing();
  loop.runUntilIdle();
  auto* peripheral = dynamic_cast<LoopbackPeripheral*>(hub.manager());
  if (peripheral == nullptr || peripheral->state() != PeripheralState::poweredOn) std::abort();

  std::array<int, kCentrals> centrals;
  centrals.fill(-1);
  const auto settle = [&] {
    for (int round = 0; round < 2; ++round) {
      for (int fd : centrals) {
        if (fd >= 0) drain(fd);
      }
      loop.markReadyDescriptors();
      loop.runUntilIdle();
    }
  };
  for (int steps = 0; !input.atEnd() && steps < 256; ++steps) {
    const std::uint8_t op = input.byte();
    int& central = centrals[op % kCentrals];
    switch ((op / kCentrals) % 6) {
      case 0:  // arrive, or leave
        if (central < 0) {
          central = connectCentral();
        } else {
          ::close(central);
          central = -1;
        }
        break;
      case 1:    // raw bytes
      case 2: {  // a frame, whole or cut short
        const loopback::Bytes bytes =
            (op / kCentrals) % 6 == 1 ? input.take(input.byte()) : frameFrom(input, pairing, loop.now());
        const std::size_t cut = (op & 0x80) ? bytes.size() / 2 : bytes.size();
        if (central >= 0 && cut > 0) (void)::send(central, bytes.data(), cut, MSG_NOSIGNAL | MSG_DONTWAIT);
        break;
      }
      case 3:
        loop.advance(input.byte() % 70);
        break;
      case 4:
        hub.pushReading();
        break;
      default:
        hub.restartIfQuiet(input.byte());
        peripheral = dynamic_cast<LoopbackPeripheral*>(hub.manager());
        loop.runUntilIdle();
        break;
    }
    settle();
    // A central that left is gone from the peripheral once its end of file is read.
    const auto open =
        static_cast<std::size_t>(std::count_if(centrals.begin(), centrals.end(), [](int fd) { return fd >= 0; }));
    if (peripheral != nullptr && peripheral->connectionCount() > open) std::abort();
  }

  for (int& central : centrals) {
    if (central >= 0) ::close(central);
    central = -1;
  }
  settle();
  if (peripheral != nullptr && peripheral->connectionCount() != 0) std::abort();
  if (hub.centralEntryCount() != 0) std::abort();
  return 0;
}
