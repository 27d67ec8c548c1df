// The hub through BluezPeripheral against the fake bluetoothd on a private bus.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QProcess>
#include <QTimer>
#include <functional>

#include "hub/HubBroadcaster.h"
#include "hub/PrivateChannel.h"
#include "linux/bluez/BluezPeripheral.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/Hex.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Case = HubBroadcaster::Status::Case;
using Status = HubBroadcaster::Status;

// ATT spends one byte of the MTU on a read response's opcode and three on a write request's opcode
// and handle, hence the kPhoneMtu - 1 and kPhoneMtu - 3 in the tests.
constexpr std::uint16_t kPhoneMtu = 185;  // pieces of 184 bytes

// Returns silently whether the condition came true or the time ran out, so callers check the
// outcome themselves afterwards. The limit is real time, not the virtual time of the fixture's
// loop. The condition may itself call fake(), which runs a nested round of events.
void runUntil(const std::function<bool()>& done, int limitMilliseconds = 5000) {
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(limitMilliseconds);
  while (!done() && limit.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

QString lower(const Uuid& uuid) { return QString::fromStdString(uuidText(uuid)).toLower(); }

Bytes bytesOf(const QVariant& value) {
  const QByteArray array = value.toByteArray();
  return Bytes(array.begin(), array.end());
}

// A private bus and the fake bluetoothd on it, for one test.
class FakeBluetoothd {
 public:
  // The two processes start in sequence, because the fake needs the address that the bus prints
  // first. Each wait goes on until a whole line is there or nothing more comes in time. ready
  // turns true only when the fake's first line says so, and SetUp asserts it before a test goes
  // on.
  FakeBluetoothd() {
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                QStringLiteral("--print-address=1")});
    while (bus_.waitForReadyRead(5000) && !bus_.canReadLine()) {
    }
    address = QString::fromUtf8(bus_.readLine()).trimmed();
    // The fake's errors go to the test's own output, while its stdout stays reserved for the ready
    // line.
    fake_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VOLTARO_FAKE_BLUETOOTHD), address});
    while (fake_.waitForReadyRead(10000) && !fake_.canReadLine()) {
    }
    ready = fake_.readLine().trimmed() == "ready";
  }
  ~FakeBluetoothd() {
    // The fake goes before the bus it is connected to, and each is waited for so that no QProcess
    // is destroyed while its child still runs.
    fake_.kill();
    fake_.waitForFinished(2000);
    bus_.kill();
    bus_.waitForFinished(2000);
  }

  QString address;
  bool ready = false;

 private:
  QProcess bus_;
  QProcess fake_;
};

class BluezPeripheralTest : public ::testing::Test {
 protected:
  static QDBusConnection connectTo(const QString& address) {
    // Each connection gets a new name, such as bluez-test-1 and then bluez-test-2. With a repeated
    // name Qt would return the earlier connection, which leads to the bus of a finished test.
    static int count = 0;
    return QDBusConnection::connectToBus(address, QStringLiteral("bluez-test-%1").arg(++count));
  }

  BluezPeripheralTest() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Not deleted by the fixture: later tests in the process find it through instance() and use it
    // again. Its arguments are static because it refers to them all its life.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    hub_.currentReading = [] { return BatteryReading{64, ChargeState::charging, 0}; };
    // Looks at family_ at the time of the request, so a test may fill it after the hub has been
    // built.
    hub_.currentFamily = [this] { return family_; };
    hub_.onReport = [this](const DeviceReport& report) { reports_.push_back(report); };
    hub_.onStatus = [this](const Status& status) { statuses_.push_back(status); };
  }

  void SetUp() override {
    ASSERT_TRUE(fake_.ready);
    ASSERT_TRUE(bus_.isConnected());
    // Tests therefore begin with a hub that is already advertising and has no phones; those that
    // need another start call stopSharing first.
    hub_.startSharing();
    ASSERT_TRUE(advertises(serviceUUID(pairing_)));
    EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  }

  QDBusMessage fake(const QString& method, const QList<QVariant>& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.voltaro.FakeBluetoothd"),
                                                       QStringLiteral("/test"),
                                                       QStringLiteral("org.voltaro.FakeBluetoothd"), method);
    call.setArguments(arguments);
    // Asynchronous because the peripheral under test answers in this same process: a blocking call
    // would keep it from serving the request the fake passes on. The call's own limit of 10
    // seconds ends before the 11 seconds of runUntil, so that a timeout arrives as an error reply
    // with a message to show.
    QDBusPendingCall pending = bus_.asyncCall(call, 10000);
    runUntil([&] { return pending.isFinished(); }, 11000);
    const QDBusMessage reply = pending.reply();
    // A failure is recorded but the reply is still returned; callers read its arguments with
    // value(), which gives an empty QVariant when one is missing.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": "
                                                        << reply.errorMessage().toStdString();
    return reply;
  }

  // True once the fake holds our application and advertisement for `service`.
  bool advertises(const Uuid& service) {
    const auto matches = [&] {
      const auto advertisement = fake(QStringLiteral("Advertisement")).arguments();
      const auto services = fake(QStringLiteral("Services")).arguments();
      // Both lists must hold exactly this one service, so a leftover from an earlier pairing or
      // registration doesn't pass.
      return advertisement.value(0).toString() == QStringLiteral("peripheral") &&
             advertisement.value(1).toStringList() == QStringList{lower(service)} &&
             services.value(0).toStringList() == QStringList{lower(service)};
    };
    // ready doesn't change after construction, so the second condition only avoids a pointless
    // wait when the fake never came up.
    runUntil([&] { return matches() || !fake_.ready; });
    return matches();
  }

  QString connectPhone(const QString& name) {
    // Counted before the call, because fake() processes events and the new status may arrive
    // before it returns.
    const std::size_t before = statuses_.size();  // a subscription reports the status
    const QString device = fake(QStringLiteral("Connect"), {name}).arguments().value(0).value<QDBusObjectPath>().path();
    runUntil([&] { return statuses_.size() > before; }, 3000);
    EXPECT_GT(statuses_.size(), before) << "the hub never saw " << name.toStdString() << " subscribe";
    return device;
  }

  // The ATT code the phone would see, 0 for success, with the bytes that came along.
  struct Read {
    std::uint8_t result = 0xFF;
    Bytes value;
  };
  Read read(const QString& device, const Uuid& characteristic) {
    // fromValue keeps the 16-bit type, which goes out as D-Bus type q; passed plainly, the number
    // would be promoted to an int and sent as type i. The path is wrapped likewise so that it
    // travels as an object path and not as a string.
    const auto answer = fake(QStringLiteral("Read"), {QVariant::fromValue(QDBusObjectPath(device)), lower(characteristic),
                                                      QVariant::fromValue(kPhoneMtu)})
                            .arguments();
    return {static_cast<std::uint8_t>(answer.value(0).toUInt()), bytesOf(answer.value(1))};
  }
  // Asks for a single piece at the given offset, without reading the ones before it, which lets a
  // test send requests out of order.
  Read readAt(const QString& device, const Uuid& characteristic, std::uint16_t offset) {
    const auto answer = fake(QStringLiteral("ReadAt"), {QVariant::fromValue(QDBusObjectPath(device)),
                                                        lower(characteristic), QVariant::fromValue(offset),
                                                        QVariant::fromValue(kPhoneMtu)})
                            .arguments();
    return {static_cast<std::uint8_t>(answer.value(0).toUInt()), bytesOf(answer.value(1))};
  }
  std::uint8_t write(const QString& device, const Uuid& characteristic, const Bytes& value) {
    const QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    return static_cast<std::uint8_t>(fake(QStringLiteral("Write"), {QVariant::fromValue(QDBusObjectPath(device)),
                                                                   lower(characteristic), bytes,
                                                                   QVariant::fromValue(kPhoneMtu)})
                                         .arguments()
                                         .value(0)
                                         .toUInt());
  }
  // Polls the fake for up to 2 seconds and returns the first batch that isn't empty; an empty
  // result means that nothing arrived in that time.
  std::vector<Bytes> notifications(const QString& device) {
    std::vector<Bytes> values;
    runUntil([&] {
      const auto answer = fake(QStringLiteral("TakeNotifications"), {QVariant::fromValue(QDBusObjectPath(device))});
      // Qt doesn't unpack an array of byte arrays by itself but hands it over as a QDBusArgument,
      // so it needs the explicit cast.
      const auto list = qdbus_cast<QList<QByteArray>>(answer.arguments().value(0).value<QDBusArgument>());
      for (const QByteArray& value : list) values.emplace_back(value.begin(), value.end());
      return !values.empty();
    }, 2000);
    return values;
  }

  // Builds what a phone would send: a report encoded and then sealed with the pairing's key. Its
  // times come from loop_, the clock the hub is given too, and not from the real one. Each
  // accessory adds to the length, which a test uses to outgrow a single write.
  Bytes sealedReport(const Pairing& pairing, DeviceKind kind, std::size_t accessories = 0) {
    AccessoryList list{{}, loop_.now() - 60};
    for (std::size_t i = 0; i < accessories; ++i)
      list.accessories.push_back({"Mouse", Accessory::Kind::mouse, 20, {}, {}, {}});
    const DeviceReport report{kind, BatteryReading{50, ChargeState::onBattery, loop_.now()}, {}, list};
    return *PrivateChannel::forPairing(pairing)->seal(*phone::encodeReportPayload(report, loop_.now()),
                                                      MessageKind::phoneReport, loop_.now());
  }

  // Yields the payload, or nullopt when the message doesn't open with this pairing, so it also
  // serves to check which key the hub used.
  std::optional<std::vector<std::uint8_t>> openReading(const Bytes& sealed, const Pairing& pairing) {
    const auto opened = PrivateChannel::forPairing(pairing)->open(sealed, MessageKind::reading, loop_.now());
    if (!opened) return std::nullopt;
    return opened->payload;
  }

  // Waits until the peripheral has set its one retry, then moves virtual
  // time to just before it and to it.
  void retryAfter(double seconds) {
    runUntil([&] { return loop_.pendingTasks() == 1; });
    ASSERT_EQ(loop_.pendingTasks(), 1u) << "no retry waits";
    // For a wait of 2 seconds this moves to 1.9, where the task must still be pending, and then by
    // the last 0.1. Together the two steps pin the delay from both sides.
    loop_.advance(seconds - 0.1);
    ASSERT_EQ(loop_.pendingTasks(), 1u) << "the retry came early";
    loop_.advance(0.1);
  }
  // Log lines that begin with `start`.
  std::size_t count(const std::string& start) {
    // The records cover the whole test, SetUp included, so a test with several rows has to
    // subtract the count from before its row.
    std::size_t found = 0;
    for (const LogRecord& record : logs_.sink().records()) found += record.message.starts_with(start) ? 1 : 0;
    return found;
  }
  bool hasAdvertisement() { return !fake(QStringLiteral("Advertisement")).arguments().value(0).toString().isEmpty(); }

  ScopedLogCapture logs_;
  FakeBluetoothd fake_;
  // Members are built in this order and depend on it: the fake supplies the address, the factory
  // takes the connection and the loop, and the hub takes the factory. In reverse, the hub goes
  // while its bus is still running.
  QDBusConnection bus_ = connectTo(fake_.address);
  // Only the peripheral's retries run on it.
  ManualLoop loop_{wallClockNow()};
  BluezPeripheralFactory factory_{bus_, loop_};
  Pairing pairing_{Bytes(32, 0x21), "Desk", DeviceKind::mac};
  HubBroadcaster hub_{loop_, factory_, pairing_};
  Family family_;
  std::vector<DeviceReport> reports_;
  std::vector<Status> statuses_;
};

TEST_F(BluezPeripheralTest, APhoneReadsTheFamilyInPiecesAndWritesAReportInOneLongWrite) {
  // Twenty accessories make the sealed family longer than two pieces of 184 bytes, that is, more
  // than 368.
  for (int i = 0; i < 20; ++i) {
    family_.accessories[DeviceKind::iPad].accessories.push_back(
        {"Keyboard " + std::to_string(i), Accessory::Kind::keyboard, 70, {}, {}, {}});
  }
  family_.accessories[DeviceKind::iPad].updatedAt = loop_.now() - 30;
  const QString phone = connectPhone(QStringLiteral("AA"));

  const Read family = read(phone, HubBroadcaster::familyID);
  ASSERT_EQ(family.result, 0);
  EXPECT_GT(family.value.size(), 2u * (kPhoneMtu - 1));  // three pieces, sealed once
  // The joined pieces open as one message, which they could not if the hub had sealed the family
  // afresh for each piece.
  const auto opened = PrivateChannel::forPairing(pairing_)->open(family.value, MessageKind::family, loop_.now());
  ASSERT_TRUE(opened);
  const auto decoded = phone::decodeFamilyPayload(opened->payload, opened->time);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->accessories.at(DeviceKind::iPad).accessories.size(), 20u);

  const Bytes report = sealedReport(pairing_, DeviceKind::iPhone, 30);
  // Above 182 bytes the report no longer fits into one plain write request.
  ASSERT_GT(report.size(), kPhoneMtu - 3u);
  ASSERT_LE(report.size(), 508u);
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, report), 0);
  // However many pieces were written, the hub must see a single report.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].accessories->accessories.size(), 30u);
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone}));
}

TEST_F(BluezPeripheralTest, RefusalsReachThePhoneAsAttCodes) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  // Differs from pairing_ in its key bytes alone, so the refusal can only come from the key.
  const Pairing other{Bytes(32, 0x22), "Desk", DeviceKind::mac};
  struct Row {
    const char* name;
    // A function, so that each request runs in its turn and under its own trace. The order counts:
    // the second row needs a phone that hasn't read from the start yet, and the third row does
    // just that.
    std::function<std::uint8_t()> request;
    std::uint8_t code;
  };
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
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::error,
                                    "Ignoring a report: it doesn't open with this pairing's key"));
}

TEST_F(BluezPeripheralTest, TwoPhonesSubscribeGetReadingsAndLeaveOneByOne) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  const QString tablet = connectPhone(QStringLiteral("BB"));
  for (const QString& device : {phone, tablet}) {
    EXPECT_EQ(fake(QStringLiteral("Subscribe"), {QVariant::fromValue(QDBusObjectPath(device)),
                                                 lower(HubBroadcaster::readingID)})
                  .arguments()
                  .value(0)
                  .toUInt(),
              0u);
  }
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
  EXPECT_EQ(write(tablet, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPad)), 0);
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone, DeviceKind::iPad}));

  // Fetched and thrown away, so that the single notification expected below is the one from
  // pushReading.
  fake(QStringLiteral("TakeNotifications"), {QVariant::fromValue(QDBusObjectPath(phone))});
  fake(QStringLiteral("TakeNotifications"), {QVariant::fromValue(QDBusObjectPath(tablet))});
  hub_.pushReading();
  for (const QString& device : {phone, tablet}) {
    SCOPED_TRACE(device.toStdString());
    const auto pushed = notifications(device);
    ASSERT_EQ(pushed.size(), 1u);
    // The byte 0x40 is 64, the level that the fixture's currentReading returns.
    EXPECT_EQ(openReading(pushed[0], pairing_), testing::hexBytes("02 40 02"));
  }

  fake(QStringLiteral("Disconnect"), {QVariant::fromValue(QDBusObjectPath(tablet))});
  runUntil([&] { return statuses_.back() == Status::connected({DeviceKind::iPhone}); });
  // Checked again because runUntil doesn't report a timeout. The phone that stayed must remain
  // listed after the tablet has left.
  EXPECT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone}));
  fake(QStringLiteral("Disconnect"), {QVariant::fromValue(QDBusObjectPath(phone))});
  runUntil([&] { return statuses_.back() == Status::of(Case::waiting); });
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  EXPECT_EQ(hub_.centralEntryCount(), 0u);
}

TEST_F(BluezPeripheralTest, BluetoothOffAndOnForgetsPhonesAndPublishesAgain) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
  fake(QStringLiteral("SetPowered"), {false});
  runUntil([&] { return statuses_.back() == Status::of(Case::bluetoothOff); });
  EXPECT_EQ(statuses_.back(), Status::of(Case::bluetoothOff));

  // Cleared while Bluetooth is off, so that the comparison below covers only what follows the
  // power coming back: exactly one status, with no starting in between.
  statuses_.clear();
  fake(QStringLiteral("SetPowered"), {true});
  runUntil([&] { return !statuses_.empty(); });
  EXPECT_EQ(statuses_, std::vector<Status>{Status::of(Case::waiting)});
  EXPECT_FALSE(logs_.sink().contains("HubBroadcaster", LogLevel::error, "Couldn't add the service"));
  // The hub has dropped its phones, so the same one has to connect and subscribe again before it
  // reads.
  const QString again = connectPhone(QStringLiteral("AA"));
  EXPECT_TRUE(openReading(read(again, HubBroadcaster::readingID).value, pairing_));
}

TEST_F(BluezPeripheralTest, BluetoothdRestartingMeansRegisteringAgain) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
  statuses_.clear();
  // The arguments say that an adapter is present and that access isn't denied.
  fake(QStringLiteral("Restart"), {true, false});
  ASSERT_TRUE(advertises(serviceUUID(pairing_)));
  // Unlike switching the power, a restart is reported as starting before waiting. The list is
  // complete by now, since advertises() has waited for the new registration.
  EXPECT_EQ(statuses_, (std::vector<Status>{Status::of(Case::starting), Status::of(Case::waiting)}));
  const QString again = connectPhone(QStringLiteral("AA"));
  EXPECT_TRUE(openReading(read(again, HubBroadcaster::readingID).value, pairing_));
}

TEST_F(BluezPeripheralTest, ANewPairingMovesTheAdvertisementToTheNewService) {
  const QString phone = connectPhone(QStringLiteral("AA"));
  // Only the key bytes differ, which is enough to give another service UUID.
  const Pairing next{Bytes(32, 0x33), "Desk", DeviceKind::mac};
  hub_.setPairing(next);
  ASSERT_TRUE(advertises(serviceUUID(next)));
  // The phone keeps its device path and doesn't connect again: its next read is already sealed
  // with the new key, and a report sealed with the old one is refused.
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
  // The steps build on each other: the second release doubles the wait from 1 to 2 seconds, and 60
  // seconds of undisturbed advertising bring it back to 1.
  const Step steps[] = {
      {"the first release", 0, 1},
      {"a release right after: a longer wait", 0, 2},
      {"a release after a minute of advertising: the first wait again", 60, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    loop_.advance(step.advertisedFor);
    fake(QStringLiteral("ReleaseAdvertisement"));
    ASSERT_FALSE(hasAdvertisement());
    EXPECT_TRUE(hub_.manager()->isAdvertising());  // still wanted: the heartbeat leaves it alone
    retryAfter(step.wait);
    ASSERT_TRUE(advertises(serviceUUID(pairing_)));
  }
  EXPECT_EQ(count("Advertising again"), 3u);
  // A release isn't a refusal, so none of the three may be logged as a failure to advertise.
  EXPECT_EQ(count("Couldn't advertise: "), 0u);
}

TEST_F(BluezPeripheralTest, RefusedRegistrationsAreTriedAgainAndNothingIsAdvertisedBeforeItsService) {
  struct Row {
    const char* name;
    unsigned applicationFailures;
    unsigned advertisementFailures;
    std::vector<double> waits;
  };
  // With three refusals the first attempt and the retries after 1 and 2 seconds fail, and the one
  // 4 seconds later succeeds. In the last row the service gets through after 1 second, and the
  // advertisement's own first refusal then waits 1 second again instead of 2.
  const Row rows[] = {
      {"the application three times", 3, 0, {1, 2, 4}},
      {"the advertisement twice", 0, 2, {1, 2}},
      {"each once: separate series", 1, 1, {1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hub_.stopSharing();
    // The old advertisement has to be gone first, or the checks below could take it for the new
    // one.
    runUntil([&] { return !hasAdvertisement(); });
    const std::size_t serviceErrors = count("Couldn't add the service: Failed to register the application");
    const std::size_t advertisingErrors = count("Couldn't advertise: Failed to register advertisement");
    // Set before sharing starts, because the first attempt already has to be refused.
    fake(QStringLiteral("FailRegistrations"), {row.applicationFailures, row.advertisementFailures});
    hub_.startSharing();
    for (double wait : row.waits) {
      SCOPED_TRACE(wait);
      // The model's heartbeat, while the service may be missing.
      if (!hub_.manager()->isAdvertising()) hub_.advertise();
      retryAfter(wait);
      // Looks at the state after each retry: as long as the service is missing, no advertisement
      // may be there either.
      if (fake(QStringLiteral("Services")).arguments().value(0).toStringList().isEmpty()) {
        EXPECT_FALSE(hasAdvertisement()) << "advertised a service that isn't registered";
      }
    }
    ASSERT_TRUE(advertises(serviceUUID(pairing_)));
    // After success no retry may be left over, or it would register a second time later on.
    EXPECT_EQ(loop_.pendingTasks(), 0u);
    EXPECT_TRUE(hub_.manager()->isAdvertising());
    // One line per series, whatever its length.
    EXPECT_EQ(count("Couldn't add the service: Failed to register the application") - serviceErrors, row.applicationFailures > 0 ? 1u : 0u);
    EXPECT_EQ(count("Couldn't advertise: Failed to register advertisement") - advertisingErrors, row.advertisementFailures > 0 ? 1u : 0u);
    const QString phone = connectPhone(QStringLiteral("AA"));
    EXPECT_TRUE(openReading(read(phone, HubBroadcaster::readingID).value, pairing_));
    // Lets the next row connect the same phone afresh, since connectPhone waits for a new status.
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
  const Row rows[] = {
      {"no adapter", false, false, true, Case::unsupported},
      {"access denied", true, true, true, Case::notAllowed},
      {"powered off", true, false, false, Case::bluetoothOff},
  };
  // Sharing stops before the fake is changed, so that the status tested is the one startSharing
  // arrives at by itself.
  hub_.stopSharing();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake(QStringLiteral("Restart"), {row.adapter, row.denied});
    if (!row.powered) fake(QStringLiteral("SetPowered"), {false});
    // Drops what the restart or the power change may have reported, so that only the new start
    // counts.
    statuses_.clear();
    hub_.startSharing();
    // Starting is a passing state and doesn't end the wait; the adapter's condition is what comes
    // after it.
    runUntil([&] { return !statuses_.empty() && statuses_.back() != Status::of(Case::starting); });
    EXPECT_EQ(statuses_.back(), Status::of(row.status));
    hub_.stopSharing();
  }
}

}  // namespace
}  // namespace voltaro
