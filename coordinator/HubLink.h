#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "hub/CodeOffer.h"
#include "hub/HubBroadcaster.h"
#include "hub/Pairing.h"
#include "model/Accessory.h"
#include "model/BatteryReading.h"
#include "model/DeviceReport.h"

namespace voltaro {

// What the link to the paired phones reports about itself.
using HubStatus = HubBroadcaster::Status;

// The callbacks the model installs on its hub before starting it.
struct HubCallbacks {
  std::function<std::optional<BatteryReading>()> currentReading;
  std::function<std::vector<Accessory>()> currentAccessories;
  std::function<Family()> currentFamily;
  std::function<void(const DeviceReport&)> onReport;
  // Answers true (the offer is taken) or false, possibly later; the phone
  // hears the answer when it is given.
  std::function<void(const CodeOffer&, std::function<void(bool)>)> onCodeOffer;
  std::function<void(const HubStatus&)> onStatus;
  // Of two pairings served, a message opened with this one.
  std::function<void(const Pairing&)> onPairingSettled;
};

// The model's view of its hub broadcaster. Main thread only; the model owns
// the one instance, made with the pairing it settled on.
class HubLink {
 public:
  virtual ~HubLink() = default;

  // Installed once, before startSharing.
  virtual void setCallbacks(HubCallbacks callbacks) = 0;
  virtual void startSharing() = 0;
  // Sends the current reading to the subscribed devices, if any.
  virtual void pushReading() = 0;
  // Restarts sharing when nothing is subscribed and nothing was heard for
  // more than `limitSeconds`.
  virtual void restartIfQuiet(double limitSeconds) = 0;
  // True when the service is published on a powered-on peripheral that is
  // not advertising it.
  virtual bool needsAdvertising() const = 0;
  virtual void advertise() = 0;
  // From now on the link uses this pairing's secret.
  virtual void setPairing(const Pairing& pairing) = 0;
  // Serves both pairings, `first` first, until a message opens with one of
  // them (onPairingSettled).
  virtual void servePairings(const Pairing& first, const Pairing& second) = 0;
};

}  // namespace voltaro
