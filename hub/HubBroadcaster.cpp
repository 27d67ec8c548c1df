/*
 * Keeps one Bluetooth service published for the current pairing and tracks the state of the link.
 * startSharing makes the manager, its powered-on callback publishes the service, and the callback
 * for the added service starts advertising. Power changes, stopping and a new pairing all pass
 * through resetLink, which forgets the centrals and reports a status. With two pairings, a
 * repeating timer swaps the published one until settle keeps the one that a device used.
 */
#include "hub/HubBroadcaster.h"

#include <utility>

namespace voltaro {

const Uuid HubBroadcaster::readingID = *uuidFromText("ED46BD31-2B47-41E0-85FD-33C66B66A619");
const Uuid HubBroadcaster::listID = *uuidFromText("E3512E0F-EF43-4936-937A-122F82E304BB");
const Uuid HubBroadcaster::familyID = *uuidFromText("76F29F4E-2595-496D-ACCB-1FAC62FC5CB6");
const Uuid HubBroadcaster::reportID = *uuidFromText("9860D71C-8BF0-42FE-A635-CB9CB67B9CFD");
const Uuid HubBroadcaster::offerID = *uuidFromText("3E0F5A1B-7C64-4D2E-9B8A-61C2F04D7E93");

HubBroadcaster::HubBroadcaster(MainLoop& loop, PeripheralFactory& factory, Pairing pairing, DeviceKind hub)
    : loop_(loop), factory_(factory), pairing_(std::move(pairing)), hub_(hub), lastContact_(loop.now()) {}

HubBroadcaster::~HubBroadcaster() {
  // Detached first, so the manager can't call back into an object that is being destroyed.
  if (manager_) manager_->setDelegate(nullptr);
  if (alternation_ != 0) loop_.cancel(alternation_);
}

void HubBroadcaster::startSharing() {
  if (manager_) return;
  lastContact_ = loop_.now();
  // Answers to offers remember this number; raising it for each new manager keeps a late answer
  // from reaching one that never saw the request.
  ++managerGeneration_;
  manager_ = factory_.makeManager(*this);
}

void HubBroadcaster::stopSharing() {
  if (manager_) {
    manager_->stopAdvertising();
    manager_->removeAllServices();
    manager_->setDelegate(nullptr);
  }
  // The manager is gone before the status goes out, so an onStatus handler that calls startSharing
  // gets a new one.
  manager_.reset();
  resetLink(Status::of(Status::Case::starting));
}

void HubBroadcaster::resetLink(const Status& status) {
  characteristic_.reset();
  subscribers_.clear();
  pairedSubscribers_.clear();
  valuesBeingRead_.clear();
  report(status);
}

void HubBroadcaster::report(const Status& status) {
  if (onStatus) onStatus(status);
}

void HubBroadcaster::peripheralDidUpdateState(PeripheralState state) {
  switch (state) {
    case PeripheralState::poweredOn:
      // The reset must come first: it clears characteristic_, which publishService then sets.
      resetLink(Status::of(Status::Case::waiting));
      publishService();
      return;
    case PeripheralState::poweredOff:
      resetLink(Status::of(Status::Case::bluetoothOff));
      return;
    case PeripheralState::unauthorized:
      resetLink(Status::of(Status::Case::notAllowed));
      return;
    case PeripheralState::unsupported:
      resetLink(Status::of(Status::Case::unsupported));
      return;
    case PeripheralState::unknown:
    case PeripheralState::resetting:
      break;
  }
  resetLink(Status::of(Status::Case::starting));
}

void HubBroadcaster::publishService() {
  if (!manager_) return;
  ServiceDefinition service{serviceUUID(pairing_, hub_), true, {}};
  service.characteristics = {
      {readingID, kPropertyRead | kPropertyNotify, kPermissionReadable},
      {listID, kPropertyRead, kPermissionReadable},
      {familyID, kPropertyRead, kPermissionReadable},
      {reportID, kPropertyWrite, kPermissionWriteable},
  };
  // Decided at each publish: a handler assigned later adds the characteristic only with the next
  // one.
  if (onCodeOffer) service.characteristics.push_back({offerID, kPropertyWrite, kPermissionWriteable});
  characteristic_ = readingID;
  manager_->removeAllServices();
  manager_->addService(service);
}

void HubBroadcaster::peripheralDidAddService(const std::optional<std::string>& error) {
  if (error) {
    log_.error("Couldn't add the service: %{public}s", *error);
    return;
  }
  if (!manager_) return;
  // An advertisement still running may carry the service UUID of the previous pairing, so it is
  // stopped before the new one starts.
  manager_->stopAdvertising();
  advertise();
}

void HubBroadcaster::advertise() {
  if (manager_) manager_->startAdvertising({serviceUUID(pairing_, hub_)});
}

void HubBroadcaster::peripheralDidStartAdvertising(const std::optional<std::string>& error) {
  if (error) log_.error("Couldn't advertise: %{public}s", *error);
}

bool HubBroadcaster::canAdvertiseNow() const {
  return manager_ && manager_->state() == PeripheralState::poweredOn && characteristic_ && !manager_->isAdvertising();
}

void HubBroadcaster::updateStatus() {
  std::set<DeviceKind> kinds;
  // A central counts only when it has both subscribed and sent a report that opened. The set holds
  // kinds, so two iPhones appear as one entry.
  for (const auto& [central, kind] : pairedSubscribers_) {
    if (subscribers_.contains(central)) kinds.insert(kind);
  }
  report(kinds.empty() ? Status::of(Status::Case::waiting) : Status::connected(std::move(kinds)));
}

void HubBroadcaster::restartIfQuiet(double limitSeconds) {
  if (!manager_ || !subscribers_.empty()) return;
  // With a limit of 600, exactly 600 seconds does nothing and 601 restarts, logging 10 minutes.
  // startSharing sets lastContact_ anew, so the next restart is a full limit away.
  if (loop_.now() - lastContact_ <= limitSeconds) return;
  log_.log("Nothing connected for %ld minutes, starting Bluetooth sharing again",
           static_cast<std::int64_t>(limitSeconds / 60));
  stopSharing();
  startSharing();
}

void HubBroadcaster::republish() {
  if (manager_ && manager_->state() == PeripheralState::poweredOn) {
    resetLink(Status::of(Status::Case::waiting));
    publishService();
  }
}

void HubBroadcaster::setPairing(Pairing pairing) {
  otherPairing_.reset();
  // An id of 0 means no timer; the exchange clears it so that it isn't cancelled twice.
  if (alternation_ != 0) loop_.cancel(std::exchange(alternation_, 0));
  pairing_ = std::move(pairing);
  republish();
}

void HubBroadcaster::servePairings(Pairing first, Pairing second) {
  // Must come first, since setPairing drops the second pairing and its timer.
  setPairing(std::move(first));
  otherPairing_ = std::move(second);
  alternation_ = loop_.repeat(kAlternationSeconds, lifetime_.guard([this] { alternate(); }));
}

// A subscribed central talks to the published one: it stays until it leaves.
void HubBroadcaster::alternate() {
  if (!otherPairing_ || !subscribers_.empty()) return;
  // otherPairing_ holds the one not published: with A and B served, B is published after 10
  // seconds and A again after 20, as long as nobody subscribes.
  std::swap(pairing_, *otherPairing_);
  republish();
}

void HubBroadcaster::settle() {
  if (!otherPairing_) return;
  // pairing_ is the one the message opened with and is already published, so no republish is
  // needed and the centrals stay. Clearing otherPairing_ also keeps onPairingSettled to one call
  // per servePairings.
  otherPairing_.reset();
  if (alternation_ != 0) loop_.cancel(std::exchange(alternation_, 0));
  log_.log("A device used one of the two codes served: keeping it");
  if (onPairingSettled) onPairingSettled(pairing_);
}

}  // namespace voltaro
