/*
 * Chooses what the computer shares its readings through (BlueZ, a loopback socket or nothing) and
 * follows the Bluetooth radio as it comes and goes. A radio change leads to a switch of source,
 * which records the new source and then restarts the broadcaster, because the factory reads the
 * recorded source when asked for a manager. Status reports go from the broadcaster through a relay
 * to the model's callback, and the relay may put the radio's state in their place. The link owns
 * the broadcaster; the hub holds only a plain pointer to it and a weak one to the relay.
 */
#include "app/ApplicationHub.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/Log.h"
#include "coordinator/BroadcasterHubLink.h"
#include "linux/bluez/BluezAdapters.h"
#include "linux/bluez/BluezPeripheral.h"
#include "linux/loopback/LoopbackPeripheral.h"

namespace voltaro {

namespace {

// A factory for a machine without any peripheral: the manager reports the
// role unsupported, so the model shows that status and nothing listens.
class UnsupportedPeripheral final : public PeripheralManager {
 public:
  UnsupportedPeripheral(MainLoop& loop, PeripheralDelegate& delegate) : delegate_(&delegate) {
    // Posted, not called, so the delegate doesn't hear of a manager that is still being
    // constructed. The delegate is looked up when the task runs, so one replaced or cleared
    // meanwhile is respected.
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

// The model's link, with the broadcaster's status passed on as the radio's
// while the peripheral is no radio.
class RadioStatusHubLink final : public HubLink {
 public:
  RadioStatusHubLink(std::unique_ptr<BroadcasterHubLink> link, std::shared_ptr<HubStatusRelay> relay)
      : relay_(std::move(relay)), link_(std::move(link)) {}

  void setCallbacks(HubCallbacks callbacks) override;
  void startSharing() override { link_->startSharing(); }
  void pushReading() override { link_->pushReading(); }
  void restartIfQuiet(double limitSeconds) override { link_->restartIfQuiet(limitSeconds); }
  bool needsAdvertising() const override { return link_->needsAdvertising(); }
  void advertise() override { link_->advertise(); }
  void setPairing(const Pairing& pairing) override { link_->setPairing(pairing); }
  void servePairings(const Pairing& first, const Pairing& second) override { link_->servePairings(first, second); }

 private:
  // Declared before link_ because members are destroyed in reverse order.
  std::shared_ptr<HubStatusRelay> relay_;  // outlives the broadcaster, which calls it
  std::unique_ptr<BroadcasterHubLink> link_;
};

}  // namespace

// The broadcaster's latest status and what is shown for it: while a radio
// serves, the same; otherwise the radio's case for anything but starting.
struct HubStatusRelay {
  std::function<void(const HubStatus&)> onStatus;
  HubStatus heard;
  // Empty while BlueZ serves, and also when the environment fixed the source, as no radio is
  // watched then.
  std::optional<HubStatus::Case> radioCase;
  std::optional<HubStatus> told;

  // Runs both for a new report and for a change of the radio; comparing with `told` keeps a radio
  // change that alters nothing from reaching the model again.
  void tell() {
    HubStatus shown = heard;
    if (radioCase && heard.kind != HubStatus::Case::starting) shown = HubStatus::of(*radioCase);
    if (shown == told) return;
    // Stored before the callback runs, so a nested call compares with the status being passed on.
    told = shown;
    if (onStatus) onStatus(shown);
  }
};

void RadioStatusHubLink::setCallbacks(HubCallbacks callbacks) {
  // The caller's callback is moved out first, as its slot is then reused for the relay's own. The
  // plain pointer captured below stays valid because the relay outlives the link.
  relay_->onStatus = std::move(callbacks.onStatus);
  callbacks.onStatus = [relay = relay_.get()](const HubStatus& status) {
    relay->heard = status;
    relay->told.reset();  // each report of the broadcaster is passed on
    relay->tell();
  };
  link_->setCallbacks(std::move(callbacks));
}

// Makes the peripheral of the hub's current source.
class ApplicationHub::SourceFactory final : public PeripheralFactory {
 public:
  explicit SourceFactory(ApplicationHub& hub) : hub_(hub) {}
  std::unique_ptr<PeripheralManager> makeManager(PeripheralDelegate& delegate) override {
    switch (hub_.source_) {
      case Source::bluez:
        return std::make_unique<BluezPeripheral>(hub_.bus_, hub_.loop_, delegate);
      // wantedSource picks loopback only when there is a socket path, so the dereference below has
      // a value.
      case Source::loopback:
        // The peripheral says when it listens, or why it couldn't.
        return std::make_unique<LoopbackPeripheral>(hub_.loop_, delegate, *hub_.socket_);
      case Source::none:
        break;
    }
    return std::make_unique<UnsupportedPeripheral>(hub_.loop_, delegate);
  }

 private:
  ApplicationHub& hub_;  // owns this
};

std::optional<std::filesystem::path> hubSocketPath() { return loopbackHubSocketPath(); }

// An unset and an empty variable both mean automatic; none is returned only for a text that is not
// recognized.
std::optional<PeripheralChoice> peripheralChoice() {
  const char* value = std::getenv("VOLTARO_PERIPHERAL");
  const std::string_view text = value == nullptr ? std::string_view() : std::string_view(value);
  if (text.empty()) return PeripheralChoice::automatic;
  if (text == "bluez") return PeripheralChoice::bluez;
  if (text == "loopback") return PeripheralChoice::loopback;
  return std::nullopt;
}

namespace {

PeripheralChoice environmentChoice() {
  const auto choice = peripheralChoice();
  if (choice) return *choice;
  // The variable is set here, since an unset one would have given automatic above, so the format
  // gets a real string.
  Logger("HubBroadcaster")
      .error("Couldn't use VOLTARO_PERIPHERAL=%{public}s: %{public}s", std::getenv("VOLTARO_PERIPHERAL"),
             "it takes bluez or loopback");
  return PeripheralChoice::automatic;
}

}  // namespace

ApplicationHub::ApplicationHub(MainLoop& loop)
    : ApplicationHub(loop, QDBusConnection::systemBus(), environmentChoice(), hubSocketPath()) {}

ApplicationHub::ApplicationHub(MainLoop& loop, QDBusConnection bus, PeripheralChoice choice,
                               std::optional<std::filesystem::path> socket)
    : loop_(loop), bus_(std::move(bus)), choice_(choice), socket_(std::move(socket)) {
  factory_ = std::make_unique<SourceFactory>(*this);
  // Only the automatic choice watches the radio. Elsewhere a null adapters_ stands for a fixed
  // choice.
  if (choice_ == PeripheralChoice::automatic) {
    adapters_ = std::make_unique<BluezAdapters>(bus_);
    adapters_->onChange = [this] { radioChanged(); };
  }
  // No broadcaster exists yet, so this only records the source and logs it.
  switchTo(wantedSource());
}

ApplicationHub::~ApplicationHub() {
  if (fallBack_ != 0) loop_.cancel(fallBack_);
}

ApplicationHub::Source ApplicationHub::wantedSource() const {
  // A denied radio still selects BlueZ, and relayRadio then leaves the broadcaster's own status in
  // place.
  const bool bluez =
      choice_ == PeripheralChoice::bluez ||
      (adapters_ && (adapters_->radio() == BluetoothRadio::on || adapters_->radio() == BluetoothRadio::denied));
  if (bluez) return Source::bluez;
  return socket_ ? Source::loopback : Source::none;
}

// A radio that appears is used at once; one that goes is given a moment.
void ApplicationHub::radioChanged() {
  const Source wanted = wantedSource();
  if (wanted == source_ || wanted == Source::bluez) {
    // A radio that returns within the waiting time ends up here with BlueZ both wanted and
    // current: the pending fallback is cancelled and sharing goes on without a restart.
    if (fallBack_ != 0) loop_.cancel(std::exchange(fallBack_, 0));
    if (wanted == source_) {
      relayRadio();
    } else {
      switchTo(wanted);
    }
    return;
  }
  if (source_ != Source::bluez) {
    switchTo(wanted);
  } else if (fallBack_ == 0) {
    auto fallBack = [this] {
      // Cleared first, as the timer has fired and its handle must not be cancelled later. The
      // source is then worked out afresh from the radio's state at this moment.
      fallBack_ = 0;
      switchTo(wantedSource());
    };
    fallBack_ = loop_.post(lifetime_.guard(std::move(fallBack)), kFallBackSeconds);
  }
}

void ApplicationHub::switchTo(Source source) {
  const Logger log("HubBroadcaster");
  // A missing broadcaster counts as a change, so the first choice is logged even if it equals the
  // initial value.
  const bool isChange = source != source_ || broadcaster_ == nullptr;
  // Must be set before the restart below, or the factory would make a peripheral for the old
  // source.
  source_ = source;
  if (isChange) {
    switch (source) {
      case Source::bluez:
        log.info("Sharing over Bluetooth through bluetoothd");
        break;
      case Source::loopback:
        log.info("%{public}s: only local phones and voltaro-phone can reach this computer, on the loopback socket",
                 adapters_ && adapters_->radio() == BluetoothRadio::off ? "Bluetooth is off" : "No Bluetooth adapter");
        break;
      case Source::none:
        log.error("Couldn't share: %{public}s", "no runtime folder for the loopback socket");
        break;
    }
  }
  // Restarted first, so the old source's last status is never shown under the new rule.
  if (isChange && !isStopped_ && broadcaster_ != nullptr && broadcaster_->manager() != nullptr) {
    // Skipped after stopSharing, so a later radio change can't start sharing again.
    broadcaster_->stopSharing();
    broadcaster_->startSharing();
  }
  // Needed even when the source stays the same: the radio may have gone from off to absent, which
  // is shown differently.
  relayRadio();
}

void ApplicationHub::relayRadio() {
  const auto relay = relay_.lock();
  // There is no relay before makeHubLink or once the link is gone; nobody is there to be told.
  if (!relay) return;
  relay->radioCase.reset();
  // During the wait before a fallback the source is still BlueZ, so the broadcaster's own status
  // is shown until the switch.
  if (adapters_ && source_ != Source::bluez) {
    relay->radioCase =
        adapters_->radio() == BluetoothRadio::off ? HubStatus::Case::bluetoothOff : HubStatus::Case::unsupported;
  }
  relay->tell();
}

std::unique_ptr<HubLink> ApplicationHub::makeHubLink(const Pairing& pairing) {
  auto broadcaster = std::make_unique<HubBroadcaster>(loop_, *factory_, pairing, DeviceKind::mac);
  // Taken before ownership moves into the returned link, which has to stay alive while the hub can
  // still switch sources or stop sharing.
  broadcaster_ = broadcaster.get();
  auto relay = std::make_shared<HubStatusRelay>();
  relay_ = relay;
  // Sets the radio's case before the first report arrives. No callback is installed yet, so
  // nothing is passed on here.
  relayRadio();
  return std::make_unique<RadioStatusHubLink>(std::make_unique<BroadcasterHubLink>(std::move(broadcaster)),
                                              std::move(relay));
}

void ApplicationHub::stopSharing() {
  // Stays set: later radio changes still update the source, but switchTo no longer restarts the
  // broadcaster.
  isStopped_ = true;
  if (fallBack_ != 0) loop_.cancel(std::exchange(fallBack_, 0));
  if (broadcaster_ != nullptr) broadcaster_->stopSharing();
}

}  // namespace voltaro
