/*
 * Puts HubBroadcaster in front of a fake Bluetooth peripheral and a hand-advanced clock, and plays
 * the phones that subscribe, read, write and leave. startSharing() makes the peripheral, powering
 * on publishes the service, and the finished addition starts advertising. Reads hand out sealed
 * copies kept per central and characteristic; writes bring sealed reports and offers. A central
 * counts as connected once it has both reported and subscribed, and loses that on leaving, on a
 * new pairing or when Bluetooth goes off. Results are read from the recorded responses, statuses,
 * reports and log lines.
 */
#include <gtest/gtest.h>

#include "hub/HubBroadcaster.h"
#include "hub/LinkMessages.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakePeripheral.h"
#include "tests/support/Hex.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro {
namespace {

using testing::FakePeripheral;
using testing::FakePeripheralFactory;
using testing::hexBytes;
using Bytes = std::vector<std::uint8_t>;
using Case = HubBroadcaster::Status::Case;
using Status = HubBroadcaster::Status;

// The loop's starting time; readings and message times in the tests are set relative to it.
constexpr AbsoluteTime kStart = 800'000'000;

// Fills the identifier with one number: the same n is the same phone returning, another n is
// another phone.
CentralId central(std::uint8_t n) {
  CentralId id{};
  id.fill(n);
  return id;
}

class HubBroadcasterTest : public ::testing::Test {
 protected:
  HubBroadcasterTest() {
    // These read the fixture's members when they are called, so a test changes what the hub serves
    // by assigning to a member, even after the hub is running.
    hub_.currentReading = [this] { return reading_; };
    hub_.currentAccessories = [this] { return accessories_; };
    hub_.currentFamily = [this] { return family_; };
    hub_.onReport = [this](const DeviceReport& report) { reports_.push_back(report); };
    hub_.onStatus = [this](const Status& status) { statuses_.push_back(status); };
  }

  // Starts sharing and powers on; the service is published and advertised.
  FakePeripheral& powerOn() {
    // Has to come before latest(), because the factory has made no peripheral until sharing
    // starts.
    hub_.startSharing();
    FakePeripheral& peripheral = factory_.latest();
    peripheral.changeState(PeripheralState::poweredOn);
    peripheral.finishAddingService();
    return peripheral;
  }

  // Takes the pairing as an argument so that a test can also write as a device that holds another
  // secret. The same loop time goes into the payload and the seal, so ages and message time agree.
  Bytes sealedReport(const DeviceReport& report, const Pairing& pairing) {
    const auto payload = phone::encodeReportPayload(report, loop_.now());
    return *PrivateChannel::forPairing(pairing)->seal(*payload, MessageKind::phoneReport, loop_.now());
  }
  Bytes sealedReport(DeviceKind device) {
    return sealedReport(DeviceReport{device, BatteryReading{55, ChargeState::onBattery, kStart}, {}, {}}, pairing_);
  }
  // The report written in one request.
  std::optional<FakePeripheral::Response> writeReport(FakePeripheral& peripheral, const CentralId& from,
                                                      DeviceKind device) {
    return peripheral.write({{0, from, HubBroadcaster::reportID, 0, sealedReport(device)}});
  }
  // The send time is a parameter because offers expire; passing a time 120 s back gives one that
  // is just too old.
  Bytes sealedOffer(AbsoluteTime sentAt) {
    const CodeOffer offer{Bytes(32, 0x77), DeviceKind::iPad, std::nullopt};
    const auto payload = encodeCodeOfferPayload(offer, sentAt);
    return *PrivateChannel::forPairing(pairing_)->seal(*payload, MessageKind::codeOffer, sentAt);
  }

  // Declared first so that it captures log lines for the hub's whole life, its destruction
  // included.
  ScopedLogCapture logs_;
  ManualLoop loop_{kStart};
  FakePeripheralFactory factory_;
  Pairing pairing_{Bytes(32, 0x21), "Desk", DeviceKind::mac};
  // Built from the three members above it, so their order in the class matters.
  HubBroadcaster hub_{loop_, factory_, pairing_};
  std::optional<BatteryReading> reading_ = BatteryReading{64, ChargeState::charging, kStart};
  std::vector<Accessory> accessories_;
  Family family_;
  std::vector<DeviceReport> reports_;
  std::vector<Status> statuses_;
};

TEST_F(HubBroadcasterTest, PublishesTheFiveCharacteristicsUnderTheDerivedUuid) {
  // Set before powering on, because the characteristics are chosen when the service is published.
  hub_.onCodeOffer = [](const CodeOffer&, const HubBroadcaster::OfferAnswer& answer) { answer(false); };
  EXPECT_TRUE(factory_.made.empty());  // nothing before startSharing
  FakePeripheral& peripheral = powerOn();

  ASSERT_EQ(peripheral.services.size(), 1u);
  const ServiceDefinition& service = peripheral.services[0];
  EXPECT_EQ(service.uuid, serviceUUID(pairing_));
  EXPECT_TRUE(service.isPrimary);
  // The hub must list them in this order, as they are compared by index. The properties are GATT
  // bits: 0x12 is read (0x02) plus notify (0x10), and 0x08 is write.
  const std::vector<std::tuple<std::string, int, int>> expected = {{"ED46BD31-2B47-41E0-85FD-33C66B66A619", 0x12, 1},
                                                                   {"E3512E0F-EF43-4936-937A-122F82E304BB", 0x02, 1},
                                                                   {"76F29F4E-2595-496D-ACCB-1FAC62FC5CB6", 0x02, 1},
                                                                   {"9860D71C-8BF0-42FE-A635-CB9CB67B9CFD", 0x08, 2},
                                                                   {"3E0F5A1B-7C64-4D2E-9B8A-61C2F04D7E93", 0x08, 2}};
  ASSERT_EQ(service.characteristics.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(uuidText(service.characteristics[i].uuid), std::get<0>(expected[i]));
    EXPECT_EQ(service.characteristics[i].properties, std::get<1>(expected[i]));
    EXPECT_EQ(service.characteristics[i].permissions, std::get<2>(expected[i]));
  }
  EXPECT_GE(peripheral.removeAllCount, 1);
  ASSERT_EQ(peripheral.advertised.size(), 1u);
  EXPECT_EQ(peripheral.advertised[0], std::vector<Uuid>{serviceUUID(pairing_)});
  // The only status so far: starting to share reports nothing by itself, and finishing the service
  // adds no second one.
  EXPECT_EQ(statuses_, std::vector<Status>{Status::of(Case::waiting)});
}

TEST_F(HubBroadcasterTest, LeavesTheOfferOutWithoutAnOfferCallback) {
  const FakePeripheral& peripheral = powerOn();
  ASSERT_EQ(peripheral.services.size(), 1u);
  // One fewer than with a callback. The offer characteristic comes last in the full list, so the
  // report's is now at the end.
  ASSERT_EQ(peripheral.services[0].characteristics.size(), 4u);
  EXPECT_EQ(peripheral.services[0].characteristics.back().uuid, HubBroadcaster::reportID);
}

TEST_F(HubBroadcasterTest, ServiceAndAdvertisingErrorsAreOnlyLogged) {
  hub_.startSharing();
  FakePeripheral& peripheral = factory_.latest();
  peripheral.changeState(PeripheralState::poweredOn);
  peripheral.finishAddingService("no room");
  // When the service couldn't be added there is nothing to find, so the hub must not advertise by
  // itself.
  EXPECT_TRUE(peripheral.advertised.empty());
  hub_.peripheralDidStartAdvertising("busy");
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::error, "Couldn't add the service: no room"));
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::error, "Couldn't advertise: busy"));
  // The heartbeat's advertise tries again.
  hub_.advertise();
  EXPECT_EQ(peripheral.advertised.size(), 1u);
}

TEST_F(HubBroadcasterTest, EveryManagerStateMapsToItsStatus) {
  struct Row {
    PeripheralState state;
    Case status;
  };
  // The last row is a raw value outside the states above it; it must fall back to starting and not
  // leave the old status standing.
  const Row rows[] = {
      {PeripheralState::unknown, Case::starting},        {PeripheralState::resetting, Case::starting},
      {PeripheralState::unsupported, Case::unsupported}, {PeripheralState::unauthorized, Case::notAllowed},
      {PeripheralState::poweredOff, Case::bluetoothOff}, {PeripheralState::poweredOn, Case::waiting},
      {static_cast<PeripheralState>(9), Case::starting}};
  hub_.startSharing();
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.state));
    // Cleared for each row so that exactly one status per change is required. Unknown and
    // resetting both give starting, so a repeated status is reported again and not swallowed.
    statuses_.clear();
    factory_.latest().changeState(row.state);
    EXPECT_EQ(statuses_, std::vector<Status>{Status::of(row.status)});
    // Published only while powered on. The last row follows poweredOn, so it also checks that the
    // flag is taken back.
    EXPECT_EQ(hub_.isPublished(), row.status == Case::waiting);
  }
}

TEST_F(HubBroadcasterTest, ALongReadIsServedInPiecesFromOneSealedCopy) {
  // Twenty named accessories make the sealed value long enough to need several pieces.
  for (int i = 0; i < 20; ++i) {
    family_.accessories[DeviceKind::iPhone].accessories.push_back(
        Accessory{"Accessory number " + std::to_string(i), Accessory::Kind::headphones, 50, {}, {}, {}});
  }
  family_.accessories[DeviceKind::iPhone].updatedAt = kStart - 60;
  FakePeripheral& peripheral = powerOn();
  const CentralId phone = central(1);

  const auto first = peripheral.read(phone, HubBroadcaster::familyID, 0);
  ASSERT_TRUE(first && first->result == AttResult::success);
  const Bytes whole = first->value;
  // Over 400 bytes means three pieces of 182, at offsets 0, 182 and 364. 512 is the longest value
  // an attribute may have.
  ASSERT_GT(whole.size(), 400u);
  ASSERT_LE(whole.size(), 512u);
  const Family original = family_;
  family_ = Family{};  // the data changes between the pieces
  // A value sealed again now would carry another time, and pieces from two sealings would not open
  // when joined.
  loop_.advance(5);

  // The fake returns everything from the offset on, so the test keeps 182 bytes of each answer, as
  // a phone limited to that size would receive.
  Bytes joined(whole.begin(), whole.begin() + 182);
  for (const std::size_t offset : {182u, 364u}) {
    const auto piece = peripheral.read(phone, HubBroadcaster::familyID, offset);
    ASSERT_TRUE(piece && piece->result == AttResult::success);
    joined.insert(joined.end(), piece->value.begin(),
                  piece->value.begin() + std::min<std::size_t>(182, piece->value.size()));
  }
  EXPECT_EQ(joined, whole);
  const auto opened = PrivateChannel::forPairing(pairing_)->open(joined, MessageKind::family, loop_.now());
  ASSERT_TRUE(opened);
  // The copy made at offset 0 still carries the data from before the change.
  const auto served = phone::decodeFamilyPayload(opened->payload, opened->time);
  ASSERT_TRUE(served && served->accessories.contains(DeviceKind::iPhone));
  EXPECT_EQ(served->accessories.at(DeviceKind::iPhone).accessories.front(),
            original.accessories.at(DeviceKind::iPhone).accessories.front());

  // An offset equal to the length is a valid read of nothing, which is how a long read learns that
  // it has ended. One further is an error.
  const auto atEnd = peripheral.read(phone, HubBroadcaster::familyID, whole.size());
  EXPECT_EQ(atEnd, (FakePeripheral::Response{AttResult::success, {}}));
  EXPECT_EQ(peripheral.read(phone, HubBroadcaster::familyID, whole.size() + 1)->result, AttResult::invalidOffset);
  // Another central has no copy yet.
  EXPECT_EQ(peripheral.read(central(2), HubBroadcaster::familyID, 182)->result, AttResult::attributeNotFound);
}

TEST_F(HubBroadcasterTest, InterleavedLongReadsEachContinueTheirOwnValue) {
  for (int i = 0; i < 12; ++i) {
    const Accessory accessory{"Accessory number " + std::to_string(i), Accessory::Kind::headphones, 50, {}, {}, {}};
    family_.accessories[DeviceKind::iPhone].accessories.push_back(accessory);
    accessories_.push_back(accessory);
  }
  family_.accessories[DeviceKind::iPhone].updatedAt = kStart - 60;
  FakePeripheral& peripheral = powerOn();
  const CentralId phone = central(1);

  // Both values are started before either is continued. With a single copy per central, the list
  // would have replaced the family value by then.
  const Bytes family = peripheral.read(phone, HubBroadcaster::familyID, 0)->value;
  const Bytes list = peripheral.read(phone, HubBroadcaster::listID, 0)->value;
  ASSERT_GT(family.size(), 40u);
  ASSERT_GT(list.size(), 40u);
  const auto familyRest = peripheral.read(phone, HubBroadcaster::familyID, 20);
  const auto listRest = peripheral.read(phone, HubBroadcaster::listID, 20);
  EXPECT_EQ(familyRest, (FakePeripheral::Response{AttResult::success, Bytes(family.begin() + 20, family.end())}));
  EXPECT_EQ(listRest, (FakePeripheral::Response{AttResult::success, Bytes(list.begin() + 20, list.end())}));

  // Leaving drops every copy the central held.
  peripheral.subscribe(phone, HubBroadcaster::readingID);
  peripheral.unsubscribe(phone, HubBroadcaster::readingID);
  EXPECT_EQ(peripheral.read(phone, HubBroadcaster::familyID, 20)->result, AttResult::attributeNotFound);
  EXPECT_EQ(peripheral.read(phone, HubBroadcaster::listID, 20)->result, AttResult::attributeNotFound);
}

TEST_F(HubBroadcasterTest, AnUnknownCharacteristicIsNotFoundAndLeavesOtherCopiesAlone) {
  FakePeripheral& peripheral = powerOn();
  const CentralId phone = central(1);
  const auto list = peripheral.read(phone, HubBroadcaster::listID, 0);
  ASSERT_EQ(list->result, AttResult::success);
  // The report characteristic is only written to, so reading it fails at offset 0 as well as
  // further on, and neither attempt may disturb the list's copy.
  EXPECT_EQ(peripheral.read(phone, HubBroadcaster::reportID, 0)->result, AttResult::attributeNotFound);
  EXPECT_EQ(peripheral.read(phone, HubBroadcaster::reportID, 1)->result, AttResult::attributeNotFound);
  // Copies are kept per characteristic: the list read goes on.
  EXPECT_EQ(peripheral.read(phone, HubBroadcaster::listID, 1),
            (FakePeripheral::Response{AttResult::success, Bytes(list->value.begin() + 1, list->value.end())}));
  // A request must get exactly one answer, no more.
  EXPECT_EQ(peripheral.responseCount(peripheral.lastRequestId()), 1u);
}

TEST_F(HubBroadcasterTest, ServesEachReadableCharacteristicSealedWithItsKind) {
  accessories_ = {Accessory{"Pad", Accessory::Kind::trackpad, 30, {}, {}, {}}};
  FakePeripheral& peripheral = powerOn();
  const auto channel = *PrivateChannel::forPairing(pairing_);

  const auto reading =
      channel.open(peripheral.read(central(1), HubBroadcaster::readingID, 0)->value, MessageKind::reading, loop_.now());
  ASSERT_TRUE(reading);
  // 0x40 is the level 64, and the 02 after it stands for charging.
  EXPECT_EQ(reading->payload, hexBytes("02 40 02"));
  EXPECT_EQ(reading->time, kStart);
  const auto list =
      channel.open(peripheral.read(central(1), HubBroadcaster::listID, 0)->value, MessageKind::list, loop_.now());
  ASSERT_TRUE(list);
  EXPECT_EQ(decodeListPayload(list->payload), accessories_);

  reading_.reset();
  hub_.currentReading = nullptr;  // the neutral fallback: no reading
  // Asks for the sealed value directly, without a read by a central.
  const auto none = channel.open(*hub_.sealedValue(HubBroadcaster::readingID), MessageKind::reading, loop_.now());
  // Without a reading the level is ff and the state 00, so the phone still gets a well-formed
  // message.
  EXPECT_EQ(none->payload, hexBytes("02 ff 00"));
  // Offers are only written to the hub, so there is no value to seal for them.
  EXPECT_FALSE(hub_.sealedValue(HubBroadcaster::offerID).has_value());
}

TEST_F(HubBroadcasterTest, ReassemblesAWriteBatchByOffset) {
  FakePeripheral& peripheral = powerOn();
  AccessoryList list{{}, kStart - 30};
  for (int i = 0; i < 12; ++i)
    list.accessories.push_back({"Mouse " + std::to_string(i), Accessory::Kind::mouse, 20, {}, {}, {}});
  const DeviceReport report{DeviceKind::iPad, BatteryReading{80, ChargeState::charging, kStart - 10}, std::nullopt,
                            list};
  const Bytes sealed = sealedReport(report, pairing_);
  // Makes sure the split at 180 leaves a tail that isn't empty.
  ASSERT_GT(sealed.size(), 180u);
  const Bytes head(sealed.begin(), sealed.begin() + 180), tail(sealed.begin() + 180, sealed.end());

  // The tail comes first on purpose: the hub has to order the pieces by offset, since joining them
  // as they arrive would give bytes that don't open.
  const auto response = peripheral.write(
      {{0, central(1), HubBroadcaster::reportID, 180, tail}, {0, central(1), HubBroadcaster::reportID, 0, head}});
  EXPECT_EQ(response->result, AttResult::success);
  // Equality with the original covers the dates too: the ages written into the payload lead back
  // to the same times.
  EXPECT_EQ(reports_, std::vector<DeviceReport>{report});
  EXPECT_EQ(peripheral.responses.size(), 1u);  // one answer for the batch, to the first request
}

TEST_F(HubBroadcasterTest, RefusesMalformedBatchesWithInvalidOffset) {
  FakePeripheral& peripheral = powerOn();
  const Bytes sealed = sealedReport(DeviceKind::iPhone);
  // The head is 20 bytes, so a tail placed at 30 leaves a gap of 10 and one placed at 10 overlaps
  // by 10. At 20 they fit together, which the two-characteristics and missing-value rows use to
  // isolate their own fault.
  const Bytes head(sealed.begin(), sealed.begin() + 20), tail(sealed.begin() + 20, sealed.end());
  const CentralId phone = central(1);
  const Uuid report = HubBroadcaster::reportID;
  struct Row {
    const char* name;
    std::vector<WriteRequest> batch;
  };
  // Apart from the named defect, the pieces come from a report that would open. The last row uses
  // a central's identifier as a characteristic the hub doesn't have.
  const Row rows[] = {
      {"gap", {{0, phone, report, 0, head}, {0, phone, report, 30, tail}}},
      {"overlap", {{0, phone, report, 0, head}, {0, phone, report, 10, tail}}},
      {"not from zero", {{0, phone, report, 20, tail}}},
      {"two characteristics", {{0, phone, report, 0, head}, {0, phone, HubBroadcaster::offerID, 20, tail}}},
      {"missing value", {{0, phone, report, 0, head}, {0, phone, report, 20, std::nullopt}}},
      {"readable characteristic", {{0, phone, HubBroadcaster::readingID, 0, sealed}}},
      {"unknown characteristic", {{0, phone, central(9), 0, sealed}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto response = peripheral.write(row.batch);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->result, AttResult::invalidOffset);
  }
  EXPECT_TRUE(reports_.empty());
  // These are turned away before anything is opened, so they leave no line about a report that
  // doesn't open.
  EXPECT_TRUE(logs_.sink().messages("HubBroadcaster").empty());

  const std::size_t before = peripheral.responses.size();
  // An empty batch has no first request to answer, so the hub stays silent.
  peripheral.write({});
  EXPECT_EQ(peripheral.responses.size(), before);
}

TEST_F(HubBroadcasterTest, ARecordOfAnotherSecretIsRefusedAndLogged) {
  FakePeripheral& peripheral = powerOn();
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  // Drops the statuses from powering on and subscribing, so whatever is left at the end would come
  // from the refused report.
  statuses_.clear();
  // Name and device kind are the same as the hub's pairing; only the secret differs.
  const Pairing other{Bytes(32, 0x22), "Desk", DeviceKind::mac};
  const auto response = peripheral.write(
      {{0, central(1), HubBroadcaster::reportID, 0,
        sealedReport(DeviceReport{DeviceKind::iPhone, std::nullopt, std::nullopt, std::nullopt}, other)}});
  EXPECT_EQ(response->result, AttResult::writeNotPermitted);
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::error,
                                    "Ignoring a report: it doesn't open with this pairing's key"));
  EXPECT_TRUE(reports_.empty());
  // The central is subscribed, so a report that had counted would have shown it as connected.
  EXPECT_TRUE(statuses_.empty());
}

TEST_F(HubBroadcasterTest, ARefusedReportOrOfferIsLoggedWithItsCause) {
  // Accepts whatever reaches it, so a refusal below can only come from the hub's own checks.
  hub_.onCodeOffer = [](const CodeOffer&, const HubBroadcaster::OfferAnswer& answer) { answer(true); };
  FakePeripheral& peripheral = powerOn();
  const auto channel = *PrivateChannel::forPairing(pairing_);
  const Bytes garbage = {0x09, 0x09};
  struct Refused {
    const char* name;
    Uuid characteristic;
    Bytes sealed;
    const char* line;
  };
  // The rows fail at different stages: opening, freshness, then content. The writer gets the same
  // answer for all of them, and only the log tells which stage it was. The stale offer is exactly
  // 120 s old, the first age that is refused.
  const Refused cases[] = {
      {"report under another kind", HubBroadcaster::reportID,
       *channel.seal(*phone::encodeReportPayload(DeviceReport{DeviceKind::iPhone, {}, {}, {}}, kStart),
                     MessageKind::codeOffer, kStart),
       "Ignoring a report: it doesn't open with this pairing's key"},
      {"report with a malformed payload", HubBroadcaster::reportID,
       *channel.seal(garbage, MessageKind::phoneReport, kStart),
       "Ignoring a report: it opened but its content is malformed"},
      {"offer from another secret", HubBroadcaster::offerID,
       *PrivateChannel::forPairing(Pairing{Bytes(32, 0x22), "Desk", DeviceKind::mac})
            ->seal(*encodeCodeOfferPayload(CodeOffer{Bytes(32, 0x77), DeviceKind::iPad, {}}, kStart),
                   MessageKind::codeOffer, kStart),
       "Ignoring a code offer: it doesn't open with this pairing's key"},
      {"stale offer", HubBroadcaster::offerID, sealedOffer(kStart - 120), "Ignoring a code offer: it is too old"},
      {"offer with a malformed payload", HubBroadcaster::offerID,
       *channel.seal(garbage, MessageKind::codeOffer, kStart),
       "Ignoring a code offer: it opened but its content is malformed"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the comparison below demands exactly one line per refusal.
    logs_.sink().clear();
    EXPECT_EQ(peripheral.write({{0, central(1), c.characteristic, 0, c.sealed}})->result, AttResult::writeNotPermitted);
    EXPECT_EQ(logs_.sink().messages("HubBroadcaster"), std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(reports_.empty());
}

// Anyone in range may subscribe and write: a flood of them leaves a few lines
// and a count, not a line each.
TEST_F(HubBroadcasterTest, AFloodOfRefusedWritesIsAFewLinesAndACount) {
  FakePeripheral& peripheral = powerOn();
  const Bytes forged = sealedReport(DeviceReport{DeviceKind::iPhone, std::nullopt, std::nullopt, std::nullopt},
                                    Pairing{Bytes(32, 0x22), "Desk", DeviceKind::mac});
  for (int i = 0; i < 5000; ++i) {
    // Cycles through 250 identifiers, 2 to 251, which fit in a byte; each returns 20 times.
    const CentralId visitor = central(static_cast<std::uint8_t>(2 + i % 250));
    peripheral.subscribe(visitor, HubBroadcaster::readingID);
    ASSERT_EQ(peripheral.write({{0, visitor, HubBroadcaster::reportID, 0, forged}})->result,
              AttResult::writeNotPermitted);
    peripheral.disconnect(visitor);
  }
  // Connections, disconnections and refused reports are limited separately: 3 kinds × 5 lines.
  EXPECT_EQ(logs_.sink().messages("HubBroadcaster").size(), 15u);  // five of each kind
  // Within a minute the held-back lines are summed up, one line for each kind, which takes 15 to
  // 18. Each count is 5000 − 5 = 4995.
  loop_.advance(60);
  const auto lines = logs_.sink().messages("HubBroadcaster");
  EXPECT_EQ(lines.size(), 18u);
  for (const char* summary :
       {"Ignoring a report: it doesn't open with this pairing's key (4995 more like this)",
        "A device connected (4995 more like this)", "A device disconnected (4995 more like this)"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), summary), lines.end()) << summary;
  }
  // The limit on log lines must not come with leftover entries for visitors who have gone.
  EXPECT_EQ(hub_.centralEntryCount(), 0u);
}

TEST_F(HubBroadcasterTest, APhoneCountsAsPairedFromItsReportUntilItLeaves) {
  FakePeripheral& peripheral = powerOn();
  const CentralId phone = central(1);
  statuses_.clear();
  peripheral.subscribe(phone, HubBroadcaster::readingID);
  EXPECT_EQ(writeReport(peripheral, phone, DeviceKind::iPhone)->result, AttResult::success);
  peripheral.unsubscribe(phone, HubBroadcaster::readingID);
  peripheral.subscribe(phone, HubBroadcaster::readingID);
  writeReport(peripheral, phone, DeviceKind::iPhone);
  // Step by step: subscribed, reported, left, subscribed again, reported again. The second
  // subscription gives only waiting, which shows that leaving erased the mark from the first
  // report.
  EXPECT_EQ(statuses_, (std::vector<Status>{Status::of(Case::waiting), Status::connected({DeviceKind::iPhone}),
                                            Status::of(Case::waiting), Status::of(Case::waiting),
                                            Status::connected({DeviceKind::iPhone})}));
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::info, "A device connected"));
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::info, "A device disconnected"));
}

TEST_F(HubBroadcasterTest, ACentralThatReadsAndLeavesLeavesNothingBehind) {
  family_.accessories[DeviceKind::iPhone].accessories.assign(
      12, Accessory{"Keyboard", Accessory::Kind::keyboard, 70, {}, {}, {}});
  family_.accessories[DeviceKind::iPhone].updatedAt = kStart - 60;
  FakePeripheral& peripheral = powerOn();
  for (int i = 0; i < 500; ++i) {
    CentralId visitor{};
    // 500 visitors don't fit in one byte, so the number is spread over two: visit 300 becomes 44
    // and 1.
    visitor[0] = static_cast<std::uint8_t>(i);
    visitor[1] = static_cast<std::uint8_t>(i >> 8);
    // A long read left half done, a report without a subscription, and on
    // every other visit a subscription it never ends.
    ASSERT_EQ(peripheral.read(visitor, HubBroadcaster::familyID, 0)->result, AttResult::success);
    peripheral.read(visitor, HubBroadcaster::readingID, 0);
    writeReport(peripheral, visitor, DeviceKind::iPhone);
    // Alternating shows that a disconnection clears a central whether or not it ever subscribed.
    if (i % 2 == 0) peripheral.subscribe(visitor, HubBroadcaster::readingID);
    // Confirms that there was something to clean up, so the zero after the disconnection means
    // something.
    ASSERT_GT(hub_.centralEntryCount(), 0u);
    peripheral.disconnect(visitor);
    ASSERT_EQ(hub_.centralEntryCount(), 0u) << "visit " << i;
  }
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  // A copy dies with its central: the same identifier can't continue it.
  const CentralId phone = central(1);
  peripheral.read(phone, HubBroadcaster::familyID, 0);
  peripheral.disconnect(phone);
  EXPECT_EQ(peripheral.read(phone, HubBroadcaster::familyID, 20)->result, AttResult::attributeNotFound);
}

TEST_F(HubBroadcasterTest, ASubscriberThatDisconnectsStopsCountingAndTheHubAdvertisesAgain) {
  FakePeripheral& peripheral = powerOn();
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  peripheral.subscribe(central(2), HubBroadcaster::readingID);
  writeReport(peripheral, central(1), DeviceKind::iPhone);
  writeReport(peripheral, central(2), DeviceKind::iPad);
  // Set by hand to stand for an advertisement that stopped on connection; the hub has to start it
  // again when a central goes.
  peripheral.advertising = false;
  peripheral.disconnect(central(1));
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPad}));
  EXPECT_TRUE(peripheral.advertising);
  const std::size_t reported = statuses_.size();
  // A central without an entry must not produce a status, not even a repeat of the current one.
  peripheral.disconnect(central(7));  // never seen: nothing changes
  EXPECT_EQ(statuses_.size(), reported);
  peripheral.disconnect(central(2));
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  EXPECT_EQ(hub_.centralEntryCount(), 0u);
}

TEST_F(HubBroadcasterTest, ReadsAloneNeverPairAndAReportBeforeSubscribingCountsOnSubscription) {
  FakePeripheral& peripheral = powerOn();
  const CentralId tablet = central(2);
  statuses_.clear();
  peripheral.read(tablet, HubBroadcaster::readingID, 0);
  writeReport(peripheral, tablet, DeviceKind::iPad);
  peripheral.subscribe(tablet, HubBroadcaster::readingID);
  // The report's kind is kept until the subscription arrives. The status stays at waiting until
  // then, and the read adds nothing to it.
  EXPECT_EQ(statuses_, (std::vector<Status>{Status::of(Case::waiting), Status::connected({DeviceKind::iPad})}));
}

TEST_F(HubBroadcasterTest, TwoPhonesShowBothKindsUntilOneLeaves) {
  FakePeripheral& peripheral = powerOn();
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  peripheral.subscribe(central(2), HubBroadcaster::readingID);
  writeReport(peripheral, central(1), DeviceKind::iPhone);
  writeReport(peripheral, central(2), DeviceKind::iPad);
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone, DeviceKind::iPad}));
  peripheral.advertising = false;  // a connection may stop the advertisement
  peripheral.unsubscribe(central(1), HubBroadcaster::readingID);
  // The kind belongs to the central that reported it, so the iPad stays when the iPhone's central
  // leaves.
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPad}));
  EXPECT_TRUE(peripheral.advertising);  // advertised again after the unsubscription
  EXPECT_EQ(reports_.size(), 2u);
}

TEST_F(HubBroadcasterTest, PushesASealedReadingToSubscribers) {
  FakePeripheral& peripheral = powerOn();
  hub_.pushReading();
  EXPECT_TRUE(peripheral.updates.empty());  // nobody subscribed
  // The fake still records an update it refuses, so the first attempt and the retry can both be
  // counted.
  peripheral.updatesAccepted = false;
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  // Subscribing pushes the current reading at once, without a call to pushReading().
  ASSERT_EQ(peripheral.updates.size(), 1u);
  EXPECT_EQ(peripheral.updates[0].characteristic, HubBroadcaster::readingID);
  loop_.advance(3);
  hub_.peripheralIsReadyToUpdateSubscribers();  // the retry seals anew
  ASSERT_EQ(peripheral.updates.size(), 2u);
  const auto channel = *PrivateChannel::forPairing(pairing_);
  const auto retry = channel.open(peripheral.updates[1].value, MessageKind::reading, loop_.now());
  ASSERT_TRUE(retry);
  // The retry carries the time of the second attempt. Sending the kept bytes again would show
  // kStart here.
  EXPECT_EQ(retry->time, kStart + 3);
  EXPECT_EQ(retry->payload, hexBytes("02 40 02"));
}

TEST_F(HubBroadcasterTest, RestartsOnlyAfterTheQuietLimitWithNobodySubscribed) {
  powerOn();
  // Still used after the restart, to see how the old peripheral was left behind.
  FakePeripheral& first = factory_.latest();
  // One second short of the limit, so nothing happens; the next step goes to 2401 s.
  loop_.advance(2399);
  hub_.restartIfQuiet(2400);
  EXPECT_EQ(factory_.made.size(), 1u);
  loop_.advance(2);
  hub_.restartIfQuiet(2400);
  ASSERT_EQ(factory_.made.size(), 2u);
  EXPECT_TRUE(first.delegateCleared);
  EXPECT_TRUE(first.released);
  EXPECT_FALSE(first.advertising);
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::defaultLevel,
                                    "Nothing connected for 40 minutes, starting Bluetooth sharing again"));
  EXPECT_EQ(statuses_.back(), Status::of(Case::starting));
  // The restart itself counts as contact. Otherwise the next check would find the same long
  // silence and restart once more.
  EXPECT_EQ(hub_.lastContact(), kStart + 2401);

  FakePeripheral& second = factory_.latest();
  second.changeState(PeripheralState::poweredOn);
  second.subscribe(central(1), HubBroadcaster::readingID);
  // Far beyond the limit, so only the subscription holds the restart back.
  loop_.advance(10'000);
  hub_.restartIfQuiet(2400);
  EXPECT_EQ(factory_.made.size(), 2u);
}

TEST_F(HubBroadcasterTest, ContactPostponesTheRestart) {
  FakePeripheral& peripheral = powerOn();
  loop_.advance(2000);
  peripheral.read(central(1), HubBroadcaster::readingID, 0);
  // 4000 s since the start but 2000 s since the read, so the limit of 2400 isn't reached.
  loop_.advance(2000);
  hub_.restartIfQuiet(2400);
  EXPECT_EQ(factory_.made.size(), 1u);
}

TEST_F(HubBroadcasterTest, BluetoothOffForgetsEveryoneAndOnRepublishes) {
  FakePeripheral& peripheral = powerOn();
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  writeReport(peripheral, central(1), DeviceKind::iPhone);
  peripheral.changeState(PeripheralState::poweredOff);
  EXPECT_EQ(statuses_.back(), Status::of(Case::bluetoothOff));
  // Nobody counts as subscribed any more, so this must send nothing.
  hub_.pushReading();
  EXPECT_EQ(peripheral.updates.size(), 1u);  // only the one at subscription
  EXPECT_EQ(peripheral.read(central(1), HubBroadcaster::readingID, 1)->result, AttResult::attributeNotFound);

  // Emptied by hand so that the single service counted at the end can only come from publishing
  // again.
  peripheral.services.clear();
  peripheral.changeState(PeripheralState::poweredOn);
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  EXPECT_EQ(peripheral.services.size(), 1u);
}

TEST_F(HubBroadcasterTest, ANewPairingRepublishesUnderItsUuidAndForgetsCentrals) {
  FakePeripheral& peripheral = powerOn();
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  writeReport(peripheral, central(1), DeviceKind::iPhone);
  // Only the secret changes, and that alone has to lead to another service UUID.
  const Pairing next{Bytes(32, 0x55), "Desk", DeviceKind::mac};
  hub_.setPairing(next);
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  // One service, not two: the old one is removed before the new one is added.
  ASSERT_EQ(peripheral.services.size(), 1u);
  EXPECT_EQ(peripheral.services[0].uuid, serviceUUID(next));
  // Advertising waits for the new service just as it did for the first.
  peripheral.finishAddingService();
  EXPECT_EQ(peripheral.advertised.back(), std::vector<Uuid>{serviceUUID(next)});
  EXPECT_NE(serviceUUID(next), serviceUUID(pairing_));
  // The phone's old mark is gone: subscribing again does not show it connected.
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
}

TEST_F(HubBroadcasterTest, ANewPairingWhileOffIsOnlyStored) {
  hub_.startSharing();
  factory_.latest().changeState(PeripheralState::poweredOff);
  statuses_.clear();
  hub_.setPairing(Pairing{Bytes(32, 0x55), "Desk", DeviceKind::mac});
  // Powered off, there is nothing to publish, so neither a status nor a service may appear; the
  // new secret is only kept.
  EXPECT_TRUE(statuses_.empty());
  EXPECT_TRUE(factory_.latest().services.empty());
  EXPECT_EQ(hub_.pairing().secret, Bytes(32, 0x55));
}

TEST_F(HubBroadcasterTest, AnOfferIsAnsweredWhenTheModelAnswersAndNotAfterARestart) {
  std::vector<HubBroadcaster::OfferAnswer> pending;
  // Takes the answer by value and keeps it, so the write stays open after the callback has
  // returned.
  hub_.onCodeOffer = [&](const CodeOffer&, HubBroadcaster::OfferAnswer answer) { pending.push_back(answer); };
  FakePeripheral& peripheral = powerOn();
  // No response yet: the hub must not answer until the kept answer is called.
  ASSERT_FALSE(peripheral.write({{0, central(1), HubBroadcaster::offerID, 0, sealedOffer(kStart)}}));
  const RequestId first = peripheral.lastRequestId();
  ASSERT_EQ(pending.size(), 1u);
  pending[0](true);
  EXPECT_EQ(peripheral.responseTo(first), (FakePeripheral::Response{AttResult::success, {}}));

  ASSERT_FALSE(peripheral.write({{0, central(1), HubBroadcaster::offerID, 0, sealedOffer(kStart)}}));
  loop_.advance(2401);
  // Nobody is subscribed and 2401 s have passed since the write, so this replaces the peripheral
  // while the offer is still open.
  hub_.restartIfQuiet(2400);  // the request went with the old manager
  // A late answer must have no effect. The old peripheral is gone, and the new one never received
  // the request, so neither may get a response.
  pending[1](true);
  EXPECT_EQ(peripheral.responseCount(peripheral.lastRequestId()), 0u);
  EXPECT_TRUE(factory_.latest().responses.empty());
}

TEST_F(HubBroadcasterTest, TwoPairingsArePublishedInTurnUntilAMessageOpensWithOne) {
  const Pairing other{Bytes(32, 0x42), "Desk", DeviceKind::mac};
  std::vector<Pairing> settled;
  hub_.onPairingSettled = [&](const Pairing& pairing) { settled.push_back(pairing); };
  // The first argument is published first, so the turns begin with the other pairing.
  hub_.servePairings(other, pairing_);
  FakePeripheral& peripheral = powerOn();
  const auto published = [&] { return peripheral.services.back().uuid; };
  EXPECT_EQ(published(), serviceUUID(other));
  loop_.advance(HubBroadcaster::kAlternationSeconds);
  EXPECT_EQ(published(), serviceUUID(pairing_));
  peripheral.finishAddingService();
  EXPECT_EQ(peripheral.advertised.back(), std::vector<Uuid>{serviceUUID(pairing_)});

  // A subscribed central keeps the one it found.
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  // An odd number of turns: if alternation went on despite the subscriber, it would end on the
  // other pairing and the next check would fail.
  loop_.advance(3 * HubBroadcaster::kAlternationSeconds);
  EXPECT_EQ(published(), serviceUUID(pairing_));
  EXPECT_TRUE(settled.empty());
  // Opening with the published pairing's key is what settles the choice; the subscription alone
  // did not.
  EXPECT_EQ(writeReport(peripheral, central(1), DeviceKind::iPhone)->result, AttResult::success);
  EXPECT_EQ(settled, std::vector<Pairing>{pairing_});
  // The pairing that wasn't used is dropped, which leaves nothing to alternate with.
  EXPECT_FALSE(hub_.otherPairing());
  peripheral.unsubscribe(central(1), HubBroadcaster::readingID);
  const std::size_t publications = peripheral.services.size();
  // Odd again, and with the subscriber gone, so only the settled choice keeps the hub on its
  // pairing.
  loop_.advance(5 * HubBroadcaster::kAlternationSeconds);
  EXPECT_EQ(peripheral.services.size(), publications) << "settled: no more turns";
  EXPECT_EQ(hub_.pairing(), pairing_);
}

TEST_F(HubBroadcasterTest, OffersAreAnsweredWithTheModelsChoice) {
  std::vector<CodeOffer> offered;
  // Captured by reference, so changing it below changes the next answer without a new callback.
  bool take = true;
  hub_.onCodeOffer = [&](const CodeOffer& offer, const HubBroadcaster::OfferAnswer& answer) {
    offered.push_back(offer);
    answer(take);
  };
  FakePeripheral& peripheral = powerOn();
  peripheral.subscribe(central(1), HubBroadcaster::readingID);
  statuses_.clear();
  // The callback answers before it returns, so a response is there at once and can be read
  // directly.
  const auto write = [&](const Bytes& sealed) {
    return peripheral.write({{0, central(1), HubBroadcaster::offerID, 0, sealed}})->result;
  };

  EXPECT_EQ(write(sealedOffer(kStart)), AttResult::success);
  EXPECT_TRUE(
      logs_.sink().contains("HubBroadcaster", LogLevel::defaultLevel, "Code offered by another device: taking it"));
  take = false;
  // A declined offer gets another code than a stale or unreadable one, so the sender can tell a
  // choice from a refusal.
  EXPECT_EQ(write(sealedOffer(kStart)), AttResult::requestNotSupported);
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::defaultLevel,
                                    "Code offered by another device: keeping this one"));
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0], (CodeOffer{Bytes(32, 0x77), DeviceKind::iPad, std::nullopt}));

  EXPECT_EQ(write(sealedOffer(kStart - 120)), AttResult::writeNotPermitted);  // stale
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::error, "Ignoring a code offer: it is too old"));
  // The stale offer never reached the callback.
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_TRUE(statuses_.empty());  // offers never pair
}

TEST_F(HubBroadcasterTest, WithoutAnOfferCallbackOffersAreDeclined) {
  FakePeripheral& peripheral = powerOn();
  // The hub answers by itself when there is nobody to ask, so the writer isn't left waiting.
  EXPECT_EQ(peripheral.write({{0, central(1), HubBroadcaster::offerID, 0, sealedOffer(kStart)}})->result,
            AttResult::requestNotSupported);
}

TEST_F(HubBroadcasterTest, StoppingClearsTheDelegateAndReportsStarting) {
  FakePeripheral& peripheral = powerOn();
  statuses_.clear();
  hub_.stopSharing();
  // With the delegate cleared, late events from the old peripheral no longer reach the hub.
  EXPECT_TRUE(peripheral.delegateCleared);
  EXPECT_TRUE(peripheral.released);
  EXPECT_FALSE(peripheral.advertising);
  EXPECT_TRUE(peripheral.services.empty());
  // Stopping ends in the same status as a restart: starting, reported once.
  EXPECT_EQ(statuses_, std::vector<Status>{Status::of(Case::starting)});
  EXPECT_EQ(hub_.manager(), nullptr);
}

}  // namespace
}  // namespace voltaro
