/*
 * Takes the place of a hub and does none of its work: each command changes a counter or a list and
 * then adds a fixed name to the journal. Sharing one journal with other fakes gives a test the
 * order of calls across them, while the fake's own fields hold the arguments. The installed
 * callbacks are kept so that a test can invoke them as the hub would.
 */
#pragma once

#include <string>
#include <vector>

#include "coordinator/HubLink.h"

namespace voltaro::testing {

// Records what the model asks of its hub, in order, into `journal` when set
// and into its own counters. `isIdlePublished` answers needsAdvertising.
class FakeHubLink final : public HubLink {
 public:
  explicit FakeHubLink(Pairing made, std::vector<std::string>* journal = nullptr)
      : madeWith(std::move(made)), journal_(journal) {}

  // The pairing given at construction; later ones go to pairings or served and leave this
  // unchanged.
  Pairing madeWith;
  HubCallbacks callbacks;
  bool hasCallbacks = false;
  int startCalls = 0;
  int pushes = 0;
  // One entry per restartIfQuiet() call, so its size is also the call count.
  std::vector<double> restartLimits;
  int advertiseCalls = 0;
  bool isIdlePublished = false;
  std::vector<Pairing> pairings;
  std::vector<Pairing> served;  // the two of servePairings

  void setCallbacks(HubCallbacks installed) override {
    // A second call replaces the earlier callbacks; hasCallbacks stays true from the first call
    // on.
    callbacks = std::move(installed);
    hasCallbacks = true;
    note("hub.callbacks");
  }
  void startSharing() override {
    ++startCalls;
    note("hub.start");
  }
  void pushReading() override {
    ++pushes;
    note("hub.push");
  }
  void restartIfQuiet(double limitSeconds) override {
    restartLimits.push_back(limitSeconds);
    note("hub.restartIfQuiet");
  }
  // A query, so it leaves no journal entry. The answer stays as the test set it, even after
  // advertise().
  bool needsAdvertising() const override { return isIdlePublished; }
  void advertise() override {
    ++advertiseCalls;
    note("hub.advertise");
  }
  void setPairing(const Pairing& pairing) override {
    pairings.push_back(pairing);
    note("hub.pairing");
  }
  void servePairings(const Pairing& first, const Pairing& second) override {
    // Replaces the previous two, unlike pairings, which grows with each call.
    served = {first, second};
    note("hub.servePairings");
  }

 private:
  void note(const char* what) {
    if (journal_) journal_->push_back(what);
  }
  // May be null, which turns journalling off; otherwise the vector must outlive this fake.
  std::vector<std::string>* journal_;  // non-owned
};

}  // namespace voltaro::testing
