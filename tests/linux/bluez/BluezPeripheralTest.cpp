// The hub through BluezPeripheral against the fake bluetoothd on a private bus.

#include "tests/linux/bluez/BluezHubFixture.h"

namespace voltaro {
namespace {

using namespace bluez_testing;

// Both directions carry values too long for one ATT packet, so this covers the splitting of reads
// and the joining of writes.
TEST_F(BluezPeripheralTest, APhoneReadsTheFamilyInPiecesAndWritesAReportInOneLongWrite) {
  for (int i = 0; i < 20; ++i) {
    family_.accessories[DeviceKind::iPad].accessories.push_back(
        {"Keyboard " + std::to_string(i), Accessory::Kind::keyboard, 70, {}, {}, {}});
  }
  family_.accessories[DeviceKind::iPad].updatedAt = loop_.now() - 30;
  const QString phone = connectPhone(QStringLiteral("AA"));

  const Read family = read(phone, HubBroadcaster::familyID);
  ASSERT_EQ(family.result, 0);
  // Two pieces hold 2 x 184 = 368 bytes, so anything longer takes a third read. The joined bytes
  // are then opened as one message, which works only if the pieces belong to the same sealed
  // value.
  EXPECT_GT(family.value.size(), 2u * (kPhoneMtu - 1));  // three pieces, sealed once
  const auto opened = PrivateChannel::forPairing(pairing_)->open(family.value, MessageKind::family, loop_.now());
  ASSERT_TRUE(opened);
  const auto decoded = phone::decodeFamilyPayload(opened->payload, opened->time);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->accessories.at(DeviceKind::iPad).accessories.size(), 20u);

  const Bytes report = sealedReport(pairing_, DeviceKind::iPhone, 30);
  // A plain ATT write has 3 bytes of header, which leaves 185 - 3 = 182 for the value. The thirty
  // accessories push the report over that, so it can't go in a single packet.
  ASSERT_GT(report.size(), kPhoneMtu - 3u);
  ASSERT_LE(report.size(), 508u);
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, report), 0);
  // One report, not one for each piece: the hub sees the value only when it is whole.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].accessories->accessories.size(), 30u);
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone}));
}

TEST_F(BluezPeripheralTest, RefusalsReachThePhoneAsAttCodes) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  const Pairing other{Bytes(32, 0x22), "Desk", DeviceKind::mac};
  struct Row {
    const char* name;
    // Held as a function so that the request runs in the loop below, under its row's trace, and
    // not while the table is built.
    std::function<std::uint8_t()> request;
    std::uint8_t code;
  };
  // The order of the rows matters. The second needs a phone that hasn't yet read from offset 0;
  // the third makes that first read itself and then asks for offset 40, beyond the short sealed
  // reading.
  const Row rows[] = {
      {"report of another pairing: write not permitted",
       [&] { return write(phone, HubBroadcaster::reportID, sealedReport(other, DeviceKind::iPhone)); }, 0x03},
      {"piece before the start: nothing to read (no code for attribute not found)",
       [&] { return readAt(phone, HubBroadcaster::readingID, 20).result; }, 0x02},
      {"piece past the end", [&] {
         EXPECT_EQ(readAt(phone, HubBroadcaster::readingID, 0).result, 0);
         return readAt(phone, HubBroadcaster::readingID, 40).result;
       }, 0x07},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.request(), row.code);
  }
  // The refused report must not reach onReport either, only the log.
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::error,
                                    "Ignoring a report: it doesn't open with this pairing's key"));
}

TEST_F(BluezPeripheralTest, TwoPhonesSubscribeGetReadingsAndLeaveOneByOne) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  const QString tablet = connectPhone(QStringLiteral("BB"));
  // connectPhone has enabled notifications already, so this is a second time for both. It must
  // succeed too, and the single notification expected below shows that it doesn't double the
  // deliveries.
  for (const QString& device : {phone, tablet}) {
    EXPECT_EQ(fake(QStringLiteral("Subscribe"), {QVariant::fromValue(QDBusObjectPath(device)),
                                                 lower(HubBroadcaster::readingID)})
                  .arguments()
                  .value(0)
                  .toUInt(),
              0u);
  }
  // The hub learns what kind of device it talks to from the report, so both must write one before
  // the status can name them.
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
  EXPECT_EQ(write(tablet, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPad)), 0);
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone, DeviceKind::iPad}));

  // Empties what was sent before, so that the check below counts only what pushReading sends.
  fake(QStringLiteral("TakeNotifications"), {QVariant::fromValue(QDBusObjectPath(phone))});
  fake(QStringLiteral("TakeNotifications"), {QVariant::fromValue(QDBusObjectPath(tablet))});
  hub_.pushReading();
  for (const QString& device : {phone, tablet}) {
    SCOPED_TRACE(device.toStdString());
    const auto pushed = notifications(device);
    ASSERT_EQ(pushed.size(), 1u);
    // The middle byte 0x40 is 64, the level that the fixture's currentReading returns.
    EXPECT_EQ(openReading(pushed[0], pairing_), testing::hexBytes("02 40 02"));
  }

  fake(QStringLiteral("Disconnect"), {QVariant::fromValue(QDBusObjectPath(tablet))});
  // runUntil gives up silently at its limit, so the same condition is checked again with EXPECT,
  // which also prints the values.
  runUntil([&] { return statuses_.back() == Status::connected({DeviceKind::iPhone}); });
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone}));
  fake(QStringLiteral("Disconnect"), {QVariant::fromValue(QDBusObjectPath(phone))});
  runUntil([&] { return statuses_.back() == Status::of(Case::waiting); });
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  // The status alone could hide an entry that was left behind, so the hub's own count is checked
  // as well.
  EXPECT_EQ(hub_.centralEntryCount(), 0u);
}

TEST_F(BluezPeripheralTest, BluetoothOffAndOnForgetsPhonesAndPublishesAgain) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
  fake(QStringLiteral("SetPowered"), {false});
  runUntil([&] { return statuses_.back() == Status::of(Case::bluetoothOff); });
  EXPECT_EQ(statuses_.back(), Status::of(Case::bluetoothOff));

  // Cleared so that the wait and the exact comparison below see only what follows the power coming
  // back: a single waiting, with no starting before it.
  statuses_.clear();
  fake(QStringLiteral("SetPowered"), {true});
  runUntil([&] { return !statuses_.empty(); });
  EXPECT_EQ(statuses_, std::vector<Status>{Status::of(Case::waiting)});
  EXPECT_FALSE(logs_.sink().contains("HubBroadcaster", LogLevel::error, "Couldn't add the service"));
  // Connects anew, and a reading that opens shows that the service published again also answers.
  const QString again = connectPhone(QStringLiteral("AA"));
  EXPECT_TRUE(openReading(read(again, HubBroadcaster::readingID).value, pairing_));
}

TEST_F(BluezPeripheralTest, BluetoothdRestartingMeansRegisteringAgain) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
  statuses_.clear();
  // The arguments are whether there is an adapter and whether access is denied. Here bluetoothd
  // comes back in working order but without our registrations.
  fake(QStringLiteral("Restart"), {true, false});
  ASSERT_TRUE(advertises(serviceUUID(pairing_)));
  // Unlike a power change, a restart takes the hub through starting before it is waiting again.
  EXPECT_EQ(statuses_, (std::vector<Status>{Status::of(Case::starting), Status::of(Case::waiting)}));
  const QString again = connectPhone(QStringLiteral("AA"));
  EXPECT_TRUE(openReading(read(again, HubBroadcaster::readingID).value, pairing_));
}

TEST_F(BluezPeripheralTest, ANewPairingMovesTheAdvertisementToTheNewService) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  const Pairing next{Bytes(32, 0x33), "Desk", DeviceKind::mac};
  // A different key gives a different service UUID. advertises() accepts only the new service, so
  // the old one must be gone from both the application and the advertisement.
  hub_.setPairing(next);
  ASSERT_TRUE(advertises(serviceUUID(next)));
  // The phone is not connected again: the same device must get readings sealed for the new
  // pairing, and its reports under the old key are refused.
  EXPECT_TRUE(openReading(read(phone, HubBroadcaster::readingID).value, next));
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0x03);
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(next, DeviceKind::iPhone)), 0);
}

TEST_F(BluezPeripheralTest, AnAdvertisementBluetoothdReleasesComesBackASecondLater) {
  struct Step {
    const char* name;
    double advertisedFor;  // before the release
    double wait;
  };
  // Waits double while releases follow each other closely: 1 s, then 2 s. A minute of advertising
  // ends the series, so the third release waits 1 s and not 4.
  const Step steps[] = {
      {"the first release", 0, 1},
      {"a release right after: a longer wait", 0, 2},
      {"a release after a minute of advertising: the first wait again", 60, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Virtual time passes only here and in retryAfter, so 0 means a release at the very moment
    // advertising began again.
    loop_.advance(step.advertisedFor);
    fake(QStringLiteral("ReleaseAdvertisement"));
    ASSERT_FALSE(hasAdvertisement());
    EXPECT_TRUE(hub_.manager()->isAdvertising());  // still wanted: the heartbeat leaves it alone
    retryAfter(step.wait);
    ASSERT_TRUE(advertises(serviceUUID(pairing_)));
  }
  // One line for each of the three steps. A release is not a refused registration, so no error is
  // logged.
  EXPECT_EQ(count("Advertising again"), 3u);
  EXPECT_EQ(count("Couldn't advertise: "), 0u);
}

TEST_F(BluezPeripheralTest, RefusedRegistrationsAreTriedAgainAndNothingIsAdvertisedBeforeItsService) {
  struct Row {
    const char* name;
    unsigned applicationFailures;
    unsigned advertisementFailures;
    std::vector<double> waits;
  };
  // Each failure costs one wait, doubling within its series: three refusals of the application
  // wait 1, 2 and 4 s, and the try after the third wait succeeds. In the last row the
  // advertisement's refusal starts again at 1 s; a shared series would wait 2.
  const Row rows[] = {
      {"the application three times", 3, 0, {1, 2, 4}},
      {"the advertisement twice", 0, 2, {1, 2}},
      {"each once: separate series", 1, 1, {1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SetUp left the hub sharing, so it is stopped, and the old advertisement must be gone before
    // the failures are set up.
    hub_.stopSharing();
    runUntil([&] { return !hasAdvertisement(); });
    const std::size_t serviceErrors = count("Couldn't add the service: Failed to register the application");
    const std::size_t advertisingErrors = count("Couldn't advertise: Failed to register advertisement");
    // Set before sharing starts, so that the very first registration is already refused.
    fake(QStringLiteral("FailRegistrations"), {row.applicationFailures, row.advertisementFailures});
    hub_.startSharing();
    for (double wait : row.waits) {
      SCOPED_TRACE(wait);
      // The model's heartbeat, while the service may be missing.
      if (!hub_.manager()->isAdvertising()) hub_.advertise();
      retryAfter(wait);
      // The advertisement first: the registration may still be under way,
      // and an advertisement seen before it ends is one too early.
      const bool advertised = hasAdvertisement();
      // No advertisement yet is fine at this point; one without its service is not.
      if (advertised) {
        EXPECT_FALSE(fake(QStringLiteral("Services")).arguments().value(0).toStringList().isEmpty())
            << "advertised a service that isn't registered";
      }
    }
    ASSERT_TRUE(advertises(serviceUUID(pairing_)));
    // A retry left over would register a second time later and spoil the next row's check for a
    // single task.
    EXPECT_EQ(loop_.pendingTasks(), 0u);
    EXPECT_TRUE(hub_.manager()->isAdvertising());
    // One line per series, whatever its length.
    EXPECT_EQ(count("Couldn't add the service: Failed to register the application") - serviceErrors, row.applicationFailures > 0 ? 1u : 0u);
    EXPECT_EQ(count("Couldn't advertise: Failed to register advertisement") - advertisingErrors, row.advertisementFailures > 0 ? 1u : 0u);
    const QString phone = connectPhone(QStringLiteral("AA"));
    EXPECT_TRUE(openReading(read(phone, HubBroadcaster::readingID).value, pairing_));
    // Disconnected so that the next row can connect the same phone from the start.
    fake(QStringLiteral("Disconnect"), {QVariant::fromValue(QDBusObjectPath(phone))});
  }
}

TEST_F(BluezPeripheralTest, TheAdaptersStateBecomesTheHubsStatus) {
  struct Row {
    const char* name;
    bool adapter;
    bool denied;
    bool powered;
    Case status;
  };
  // `powered` is true in the first row only to skip SetPowered, as there is no adapter to switch
  // off.
  const Row rows[] = {
      {"no adapter", false, false, true, Case::unsupported},
      {"access denied", true, true, true, Case::notAllowed},
      {"powered off", true, false, false, Case::bluetoothOff},
  };
  // The hub must not be sharing while the fake restarts, or it would react to the restart itself
  // instead of finding the state at its start.
  hub_.stopSharing();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake(QStringLiteral("Restart"), {row.adapter, row.denied});
    if (!row.powered) fake(QStringLiteral("SetPowered"), {false});
    statuses_.clear();
    hub_.startSharing();
    // Starting is only a step on the way, so the wait goes on until the hub has settled on
    // something else.
    runUntil([&] { return !statuses_.empty() && statuses_.back() != Status::of(Case::starting); });
    EXPECT_EQ(statuses_.back(), Status::of(row.status));
    hub_.stopSharing();
  }
}

}  // namespace
}  // namespace voltaro
