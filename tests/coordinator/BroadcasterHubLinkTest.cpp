/*
 * Drives a BroadcasterHubLink over a fake peripheral and a manual loop, and checks that it passes
 * calls on to its HubBroadcaster and the hub's events back to the callbacks. Tests play the
 * platform's part by changing the peripheral's state, finishing the service and writing sealed
 * messages to it. Sharing has to start first, then the peripheral powers on, then the service is
 * added. The last test swaps the fixture for a whole model, to check what has been stored by the
 * time a phone gets its answer.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Files.h"
#include "base/Json.h"
#include "coordinator/BroadcasterHubLink.h"
#include "hub/LinkMessages.h"
#include "hub/PrivateChannel.h"
#include "testing/ManualLoop.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakePeripheral.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro {
namespace {

using testing::FakePeripheral;
using testing::FakePeripheralFactory;
using Bytes = std::vector<std::uint8_t>;

constexpr AbsoluteTime kStart = 800'000'000;

CentralId central(std::uint8_t n) {
  CentralId id{};
  id.fill(n);
  return id;
}

class BroadcasterHubLinkTest : public ::testing::Test {
 protected:
  // The callbacks are set before a test can start sharing. They record what arrives in the members
  // below, for the tests to compare.
  BroadcasterHubLinkTest() {
    HubCallbacks callbacks;
    callbacks.currentReading = [this] {
      ++readingsAsked_;
      return std::optional<BatteryReading>(BatteryReading{64, ChargeState::charging, kStart});
    };
    callbacks.currentAccessories = [] { return std::vector<Accessory>{}; };
    callbacks.currentFamily = [] { return Family{}; };
    callbacks.onReport = [this](const DeviceReport& report) { reports_.push_back(report); };
    callbacks.onCodeOffer = [this](const CodeOffer& offer, const std::function<void(bool)>& answer) {
      offers_.push_back(offer);
      // Answers within the callback, so a test has the result as soon as write() returns.
      answer(true);
    };
    callbacks.onStatus = [this](const HubStatus& status) { statuses_.push_back(status); };
    link_.setCallbacks(std::move(callbacks));
  }

  // Starts sharing through the link and lets the peripheral power on and
  // take the service.
  FakePeripheral& powerOn() {
    link_.startSharing();
    // Asked for only after startSharing(), since the peripheral doesn't exist before that.
    FakePeripheral& peripheral = factory_.latest();
    peripheral.changeState(PeripheralState::poweredOn);
    peripheral.finishAddingService();
    return peripheral;
  }

  // Does what a phone does to send a report: encodes it, then seals it with the channel of the
  // given pairing. Passing another pairing gives a report sealed with another secret. Encoding and
  // sealing both take their time from loop_.
  Bytes sealedReport(const Pairing& pairing) {
    const DeviceReport report{DeviceKind::iPhone, BatteryReading{55, ChargeState::onBattery, kStart}, {}, {}};
    const auto payload = phone::encodeReportPayload(report, loop_.now());
    return *PrivateChannel::forPairing(pairing)->seal(*payload, MessageKind::phoneReport, loop_.now());
  }

  ManualLoop loop_{kStart};
  FakePeripheralFactory factory_;
  Pairing pairing_{Bytes(32, 0x21), "Desk", DeviceKind::mac};
  // Built from loop_, factory_ and pairing_, so it has to stay below them. It is then also
  // destroyed before them.
  BroadcasterHubLink link_{std::make_unique<HubBroadcaster>(loop_, factory_, pairing_)};
  int readingsAsked_ = 0;
  std::vector<DeviceReport> reports_;
  std::vector<CodeOffer> offers_;
  std::vector<HubStatus> statuses_;
};

TEST_F(BroadcasterHubLinkTest, NeedsAdvertisingOnlyWhenPublishedOnAPoweredOnPeripheralThatIsQuiet) {
  EXPECT_FALSE(link_.needsAdvertising());  // no peripheral yet
  link_.startSharing();
  FakePeripheral& peripheral = factory_.latest();
  EXPECT_FALSE(link_.needsAdvertising());  // state unknown, nothing published

  peripheral.changeState(PeripheralState::poweredOn);
  peripheral.finishAddingService();
  ASSERT_TRUE(peripheral.isAdvertising());
  EXPECT_FALSE(link_.needsAdvertising());

  peripheral.stopAdvertising();  // the platform stopped it behind the hub's back
  EXPECT_TRUE(link_.needsAdvertising());
  link_.advertise();
  EXPECT_FALSE(link_.needsAdvertising());
  // One start came from publishing the service and the second from advertise().
  ASSERT_EQ(peripheral.advertised.size(), 2u);
  EXPECT_EQ(peripheral.advertised.back(), std::vector<Uuid>{serviceUUID(pairing_)});

  // In each of these states the peripheral can't advertise, so being quiet is no reason to try
  // again.
  for (PeripheralState state : {PeripheralState::poweredOff, PeripheralState::resetting, PeripheralState::unauthorized,
                                PeripheralState::unsupported}) {
    SCOPED_TRACE(static_cast<int>(state));
    peripheral.changeState(state);
    EXPECT_FALSE(link_.needsAdvertising());
  }
}

TEST_F(BroadcasterHubLinkTest, ForwardsTheModelsCallbacksToTheBroadcaster) {
  FakePeripheral& peripheral = powerOn();
  // The offer characteristic is only there when an offer callback was installed.
  ASSERT_EQ(peripheral.services.size(), 1u);
  EXPECT_EQ(peripheral.services[0].characteristics.back().uuid, HubBroadcaster::offerID);
  EXPECT_EQ(statuses_, std::vector<HubStatus>{HubStatus::of(HubStatus::Case::waiting)});

  // The write is answered before write() returns, so the result and the recorded report can be
  // checked at once.
  const auto answer = peripheral.write({{0, central(1), HubBroadcaster::reportID, 0, sealedReport(pairing_)}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->result, AttResult::success);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].device, DeviceKind::iPhone);

  const CodeOffer offer{Bytes(32, 0x77), DeviceKind::iPad, std::nullopt};
  const Bytes sealedOffer = *PrivateChannel::forPairing(pairing_)->seal(*encodeCodeOfferPayload(offer, kStart),
                                                                        MessageKind::codeOffer, kStart);
  EXPECT_EQ(peripheral.write({{0, central(1), HubBroadcaster::offerID, 0, sealedOffer}})->result, AttResult::success);
  EXPECT_EQ(offers_, std::vector<CodeOffer>{offer});

  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  // Taken after subscribing, which may ask for a reading itself, so that only a rise caused by
  // pushReading() counts.
  const int asked = readingsAsked_;
  link_.pushReading();
  EXPECT_GT(readingsAsked_, asked);
  ASSERT_FALSE(peripheral.updates.empty());
  EXPECT_EQ(peripheral.updates.back().characteristic, HubBroadcaster::readingID);
}

TEST_F(BroadcasterHubLinkTest, NewPairingRepublishesUnderItsService) {
  FakePeripheral& peripheral = powerOn();
  const Pairing next{Bytes(32, 0x42), "Desk", DeviceKind::mac};
  link_.setPairing(next);
  EXPECT_EQ(link_.broadcaster().pairing(), next);
  // Still one service: the new pairing's service replaces the old one and isn't added beside it.
  ASSERT_EQ(peripheral.services.size(), 1u);
  EXPECT_EQ(peripheral.services[0].uuid, serviceUUID(next));

  // Reports sealed with the old secret no longer get through.
  peripheral.write({{0, central(2), HubBroadcaster::reportID, 0, sealedReport(pairing_)}});
  EXPECT_TRUE(reports_.empty());
  // The same central gets through with the new secret, so it was the secret that kept the first
  // report out.
  peripheral.write({{0, central(2), HubBroadcaster::reportID, 0, sealedReport(next)}});
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(BroadcasterHubLinkTest, RestartsOnlyAfterTheQuietLimit) {
  powerOn();
  loop_.advance(600);
  link_.restartIfQuiet(900);
  EXPECT_EQ(factory_.made.size(), 1u);
  // 600 + 301 makes 901 quiet seconds, just over the limit of 900. The restart makes a second
  // peripheral and lets go of the first.
  loop_.advance(301);
  link_.restartIfQuiet(900);
  ASSERT_EQ(factory_.made.size(), 2u);
  EXPECT_TRUE(factory_.made[0]->released);
}

// A kill right after the answer must not lose the report: the phone hears
// success only once the model has taken it and saved it, or tried to.
TEST(ReportAnswerTest, APhoneHearsSuccessOnlyAfterTheModelTookTheReport) {
  struct Case {
    const char* name;
    bool savesFail;
  };
  for (const Case c : {Case{"saved", false}, Case{"save fails", true}}) {
    SCOPED_TRACE(c.name);
    // The peripherals outlive the model, whose hub lets go of them as it goes.
    FakePeripheralFactory factory;
    testing::ModelHarness h;
    const auto container = *groupContainer(h.info);
    // With a regular file in the folder's place, nothing can be saved inside it.
    if (c.savesFail) testing::writeTextFile(container, "a file where the group folder should be");
    // Set before h.started(), so that the model starts with a hub on the fake peripheral.
    h.makeHub = [&](const Pairing& pairing) {
      return std::make_unique<BroadcasterHubLink>(std::make_unique<HubBroadcaster>(h.loop, factory, pairing));
    };
    h.started();
    FakePeripheral& peripheral = factory.latest();
    peripheral.changeState(PeripheralState::poweredOn);
    peripheral.finishAddingService();

    std::optional<std::string> snapshotAtAnswer;
    std::size_t historyAtAnswer = 0;
    // Runs at the moment the phone is answered and notes what is stored by then. Looking only
    // after write() has returned couldn't tell whether the save came before or after the answer.
    peripheral.onRespondToWrite = [&] {
      snapshotAtAnswer = readFile(container / kSnapshotFileName);
      const auto points = h.history.points().find(DeviceKind::iPhone);
      historyAtAnswer = points == h.history.points().end() ? 0 : points->second.size();
    };
    ScopedLogCapture capture;
    const DeviceReport report{DeviceKind::iPhone, BatteryReading{55, ChargeState::onBattery, kStart}, {}, {}};
    const auto payload = phone::encodeReportPayload(report, h.loop.now());
    // Sealed with the model's own pairing, as its hub wouldn't accept a report sealed for another.
    const Bytes sealed =
        *PrivateChannel::forPairing(h.model->pairing())->seal(*payload, MessageKind::phoneReport, h.loop.now());
    const auto answer = peripheral.write({{0, central(1), HubBroadcaster::reportID, 0, sealed}});

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->result, AttResult::success);
    // Holds in both cases: the model takes the report into its history even when the snapshot
    // can't be saved, and the phone still hears success.
    EXPECT_EQ(historyAtAnswer, 1u);
    EXPECT_EQ(h.model->snapshot().reports.count(DeviceKind::iPhone), 1u);
    if (c.savesFail) {
      EXPECT_FALSE(snapshotAtAnswer.has_value());
      const auto messages = capture.sink().messages("MacModel");
      EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                              [](const std::string& m) { return m.starts_with("Couldn't save for the widget: "); }),
                1);
    } else {
      ASSERT_TRUE(snapshotAtAnswer.has_value());
      // The file as it was at the answer already equals the model's final snapshot, so nothing was
      // left to be saved later.
      EXPECT_EQ(snapshotFromJson(*parseJson(*snapshotAtAnswer)), h.model->snapshot());
    }
  }
}

}  // namespace
}  // namespace voltaro
