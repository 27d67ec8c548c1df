/*
 * Forwards the model's hub calls to the broadcaster it owns, so the model works against the
 * abstract interface alone. Handlers must go in through setCallbacks before startSharing;
 * needsAdvertising is the one call that works out its answer here.
 */
#pragma once

#include <memory>

#include "coordinator/HubLink.h"
#include "hub/HubBroadcaster.h"

namespace voltaro {

// The model's hub: a HubBroadcaster it owns.
class BroadcasterHubLink final : public HubLink {
 public:
  // Needs a non-null pointer: the forwarding calls dereference it unchecked.
  explicit BroadcasterHubLink(std::unique_ptr<HubBroadcaster> broadcaster) : broadcaster_(std::move(broadcaster)) {}

  void setCallbacks(HubCallbacks callbacks) override {
    // Handlers are moved over one by one, so one added to HubCallbacks reaches the broadcaster
    // only with a line of its own here.
    broadcaster_->currentReading = std::move(callbacks.currentReading);
    broadcaster_->currentAccessories = std::move(callbacks.currentAccessories);
    broadcaster_->currentFamily = std::move(callbacks.currentFamily);
    broadcaster_->onReport = std::move(callbacks.onReport);
    broadcaster_->onCodeOffer = std::move(callbacks.onCodeOffer);
    broadcaster_->onStatus = std::move(callbacks.onStatus);
    broadcaster_->onPairingSettled = std::move(callbacks.onPairingSettled);
  }
  void startSharing() override { broadcaster_->startSharing(); }
  void pushReading() override { broadcaster_->pushReading(); }
  void restartIfQuiet(double limitSeconds) override { broadcaster_->restartIfQuiet(limitSeconds); }
  bool needsAdvertising() const override {
    // The manager can be null, so it is tested before its state is read; the answer is then false.
    const PeripheralManager* manager = broadcaster_->manager();
    return manager != nullptr && manager->state() == PeripheralState::poweredOn && broadcaster_->isPublished() &&
           !manager->isAdvertising();
  }
  void advertise() override { broadcaster_->advertise(); }
  void setPairing(const Pairing& pairing) override { broadcaster_->setPairing(pairing); }
  void servePairings(const Pairing& first, const Pairing& second) override {
    broadcaster_->servePairings(first, second);
  }

  HubBroadcaster& broadcaster() { return *broadcaster_; }

 private:
  std::unique_ptr<HubBroadcaster> broadcaster_;
};

}  // namespace voltaro
