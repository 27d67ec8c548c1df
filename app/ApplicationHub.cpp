/*
 * Decides once, at construction, how the hub is offered: through BlueZ, over the loopback socket,
 * or by a peripheral that only reports the role unsupported. The result is kept as factory_, which
 * makeHubLink passes by reference to the broadcaster it builds. The link owns that broadcaster;
 * broadcaster_ merely points at the latest one so that stopSharing can reach it.
 */
#include "app/ApplicationHub.h"

#include <QDBusConnection>
#include <cstdlib>
#include <string_view>

#include "base/Log.h"
#include "coordinator/BroadcasterHubLink.h"
#include "linux/bluez/BluezPeripheral.h"
#include "linux/loopback/LoopbackPeripheral.h"

namespace voltaro {

namespace {

// A factory for a machine without any peripheral: the manager reports the
// role unsupported, so the model shows that status and nothing listens.
class UnsupportedPeripheral final : public PeripheralManager {
 public:
  UnsupportedPeripheral(MainLoop& loop, PeripheralDelegate& delegate) : delegate_(&delegate) {
    // Posted rather than called here, so the delegate hears of the state only after the
    // constructor has returned. By then setDelegate may have cleared it, hence the check.
    loop.post(lifetime_.guard([this] {
      if (delegate_) delegate_->peripheralDidUpdateState(PeripheralState::unsupported);
    }));
  }
  PeripheralState state() const override { return PeripheralState::unsupported; }
  void setDelegate(PeripheralDelegate* delegate) override { delegate_ = delegate; }
  void removeAllServices() override {}
  void addService(const ServiceDefinition&) override {}
  void startAdvertising(const std::vector<Uuid>&) override {}
  void stopAdvertising() override {}
  bool isAdvertising() const override { return false; }
  void respondToRead(RequestId, AttResult, const std::vector<std::uint8_t>&) override {}
  void respondToWrite(RequestId, AttResult) override {}
  bool updateValue(const std::vector<std::uint8_t>&, const Uuid&) override { return false; }

 private:
  PeripheralDelegate* delegate_;  // non-owned
  Lifetime lifetime_;
};

class UnsupportedPeripheralFactory final : public PeripheralFactory {
 public:
  explicit UnsupportedPeripheralFactory(MainLoop& loop) : loop_(loop) {}
  std::unique_ptr<PeripheralManager> makeManager(PeripheralDelegate& delegate) override {
    return std::make_unique<UnsupportedPeripheral>(loop_, delegate);
  }

 private:
  MainLoop& loop_;  // non-owned
};

}  // namespace

std::optional<std::filesystem::path> hubSocketPath() { return loopbackHubSocketPath(); }

// Unset and empty both mean automatic. The match is case-sensitive, so "BlueZ" gives none, just
// like an unknown word.
std::optional<PeripheralChoice> peripheralChoice() {
  const char* value = std::getenv("VOLTARO_PERIPHERAL");
  const std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  if (text.empty()) return PeripheralChoice::automatic;
  if (text == "bluez") return PeripheralChoice::bluez;
  if (text == "loopback") return PeripheralChoice::loopback;
  return std::nullopt;
}

ApplicationHub::ApplicationHub(MainLoop& loop) : loop_(loop) {
  const Logger log("HubBroadcaster");
  auto choice = peripheralChoice();
  if (!choice) {
    // getenv doesn't give null here, as peripheralChoice returns none only for a non-empty value.
    log.error("Couldn't use VOLTARO_PERIPHERAL=%{public}s: %{public}s", std::getenv("VOLTARO_PERIPHERAL"),
              "it takes bluez or loopback");
    choice = PeripheralChoice::automatic;
  }
  // An explicit bluez is taken without looking for an adapter. Only automatic looks for one, and
  // goes on to the loopback socket when there is none.
  if (*choice == PeripheralChoice::bluez ||
      (*choice == PeripheralChoice::automatic && bluezHasAdapter(QDBusConnection::systemBus()))) {
    log.info("Sharing over Bluetooth through bluetoothd");
    factory_ = std::make_unique<BluezPeripheralFactory>(QDBusConnection::systemBus(), loop_);
  } else if (const auto socket = hubSocketPath()) {
    // The peripheral says when it listens, or why it couldn't.
    factory_ = std::make_unique<LoopbackPeripheralFactory>(loop_, *socket);
  } else {
    log.error("Couldn't share: %{public}s", "no runtime folder for the loopback socket");
    // makeHubLink dereferences factory_, so this last branch must set it too.
    factory_ = std::make_unique<UnsupportedPeripheralFactory>(loop_);
  }
}

ApplicationHub::~ApplicationHub() = default;

std::unique_ptr<HubLink> ApplicationHub::makeHubLink(const Pairing& pairing) {
  auto broadcaster = std::make_unique<HubBroadcaster>(loop_, *factory_, pairing, DeviceKind::mac);
  // Taken before the move below empties the unique_ptr.
  broadcaster_ = broadcaster.get();
  return std::make_unique<BroadcasterHubLink>(std::move(broadcaster));
}

void ApplicationHub::stopSharing() {
  // Null until makeHubLink has been called, so stopping before that does nothing.
  if (broadcaster_ != nullptr) broadcaster_->stopSharing();
}

}  // namespace voltaro
