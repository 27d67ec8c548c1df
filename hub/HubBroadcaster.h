#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "base/LogLimiter.h"
#include "base/MainLoop.h"
#include "hub/CodeOffer.h"
#include "hub/Pairing.h"
#include "hub/Peripheral.h"
#include "hub/PrivateChannel.h"
#include "model/Accessory.h"
#include "model/BatteryReading.h"
#include "model/DeviceReport.h"

namespace voltaro {

// Makes this machine the peripheral that paired phones and tablets read and
// write: one service under the pairing's derived UUID, every value sealed.
// Tracks which subscribed centrals proved the pairing, until they unsubscribe
// or disconnect, and restarts the peripheral after a long quiet time. Main
// thread only; owns no battery data.
class HubBroadcaster final : public PeripheralDelegate {
 public:
  struct Status {
    enum class Case { connected, starting, bluetoothOff, notAllowed, unsupported, waiting };
    Case kind = Case::starting;
    std::set<DeviceKind> devices;  // with `connected` only

    static Status connected(std::set<DeviceKind> devices) { return {Case::connected, std::move(devices)}; }
    static Status of(Case kind) { return {kind, {}}; }
    bool operator==(const Status&) const = default;
  };

  // Fixed characteristic UUIDs, in service order.
  static const Uuid readingID, listID, familyID, reportID, offerID;

  // Assigned before startSharing. Without them: no reading, no accessories,
  // an empty family, reports dropped, offers declined, no status.
  std::function<std::optional<BatteryReading>()> currentReading;
  std::function<std::vector<Accessory>()> currentAccessories;
  std::function<Family()> currentFamily;
  // Runs before the write is answered: the phone hears success once the
  // report has been taken.
  std::function<void(const DeviceReport&)> onReport;
  // Decides an offer. `answer(true)` takes it; the phone hears the answer
  // when it is given, which may be later (once the offered code is stored).
  using OfferAnswer = std::function<void(bool taken)>;
  std::function<void(const CodeOffer&, OfferAnswer)> onCodeOffer;
  std::function<void(const Status&)> onStatus;
  // With two pairings served: a message opened with this one, which alone
  // is served from now on.
  std::function<void(const Pairing&)> onPairingSettled;

  // While serving two pairings, the one published changes this often when
  // no central is subscribed.
  static constexpr double kAlternationSeconds = 10;

  HubBroadcaster(MainLoop& loop, PeripheralFactory& factory, Pairing pairing, DeviceKind hub = DeviceKind::mac);
  ~HubBroadcaster() override;
  HubBroadcaster(const HubBroadcaster&) = delete;
  HubBroadcaster& operator=(const HubBroadcaster&) = delete;

  void startSharing();
  void stopSharing();
  void pushReading();
  // Restarts after more than `limitSeconds` without contact and no subscriber.
  void restartIfQuiet(double limitSeconds);
  void advertise();

  const Pairing& pairing() const { return pairing_; }
  // Republishes under the new service UUID when powered on; forgets all centrals.
  void setPairing(Pairing pairing);
  // Serves both until a report or an offer opens with one of them (then
  // onPairingSettled): after a crash it is not known which of the two the
  // phones hold, so each is published in turn, `first` first.
  void servePairings(Pairing first, Pairing second);
  const std::optional<Pairing>& otherPairing() const { return otherPairing_; }
  DeviceKind hub() const { return hub_; }

  // The fresh sealed value of a readable characteristic; none for any other.
  std::optional<std::vector<std::uint8_t>> sealedValue(const Uuid& characteristic) const;

  PeripheralManager* manager() const { return manager_.get(); }
  bool isPublished() const { return characteristic_.has_value(); }
  AbsoluteTime lastContact() const { return lastContact_; }
  // Entries kept about centrals (subscribers, paired subscribers, copies being
  // read); none once every central has gone.
  std::size_t centralEntryCount() const {
    return subscribers_.size() + pairedSubscribers_.size() + valuesBeingRead_.size();
  }

  void peripheralDidUpdateState(PeripheralState state) override;
  void peripheralDidAddService(const std::optional<std::string>& error) override;
  void peripheralDidStartAdvertising(const std::optional<std::string>& error) override;
  void peripheralDidReceiveRead(const ReadRequest& request) override;
  void peripheralDidReceiveWrites(const std::vector<WriteRequest>& requests) override;
  void peripheralCentralDidSubscribe(const CentralId& central, const Uuid& characteristic) override;
  void peripheralCentralDidUnsubscribe(const CentralId& central, const Uuid& characteristic) override;
  void peripheralCentralDidDisconnect(const CentralId& central) override;
  void peripheralIsReadyToUpdateSubscribers() override;

 private:
  void resetLink(const Status& status);
  void publishService();
  void updateStatus();
  void receiveReport(const std::vector<std::uint8_t>& buffer, const WriteRequest& first);
  void receiveCodeOffer(const std::vector<std::uint8_t>& buffer, const WriteRequest& first);
  void report(const Status& status);
  bool canAdvertiseNow() const;
  void republish();
  void alternate();
  void settle();
  // The sealed channel of the pairing in use, derived once per pairing;
  // null only when the derivation fails.
  const PrivateChannel* channel() const;

  MainLoop& loop_;              // non-owned
  PeripheralFactory& factory_;  // non-owned
  Pairing pairing_;
  // The channel of the secret it was derived from: every read, push and
  // write of one pairing shares it.
  mutable std::optional<PrivateChannel> channel_;
  mutable std::vector<std::uint8_t> channelSecret_;
  DeviceKind hub_;
  Logger log_{"HubBroadcaster"};
  // Lines any central can cause (refused writes, comings and goings) are limited.
  LimitedLogger centralLog_{loop_, "HubBroadcaster"};
  std::unique_ptr<PeripheralManager> manager_;
  std::optional<Uuid> characteristic_;  // the published reading characteristic
  std::set<CentralId> subscribers_;
  std::map<CentralId, DeviceKind> pairedSubscribers_;
  // The copy a central reads in pieces, one per characteristic, so interleaved
  // long reads each continue their own value.
  using ReadKey = std::pair<CentralId, Uuid>;
  std::map<ReadKey, std::vector<std::uint8_t>> valuesBeingRead_;
  AbsoluteTime lastContact_;
  std::optional<Pairing> otherPairing_;  // the second pairing served, until one settles
  MainLoop::TaskId alternation_ = 0;
  std::uint64_t managerGeneration_ = 0;  // tells answers for a replaced manager apart
  Lifetime lifetime_;
};

}  // namespace voltaro
