// The hub through BluezPeripheral against the fake bluetoothd on a private
// bus: the bus and the fake for one test, and a fixture with a hub on them.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QTimer>
#include <functional>

#include "hub/HubBroadcaster.h"
#include "hub/PrivateChannel.h"
#include "linux/bluez/BluezPeripheral.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/linux/bluez/FakeBluetoothd.h"
#include "tests/support/Hex.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro::bluez_testing {

using Bytes = std::vector<std::uint8_t>;
using Case = HubBroadcaster::Status::Case;
using Status = HubBroadcaster::Status;

// Every fake read and write passes this size, so a change here also moves the length bounds the
// tests derive from it.
constexpr std::uint16_t kPhoneMtu = 185;  // pieces of 184 bytes

// The fake's answers are compared as exact strings, so UUIDs are put in lower case on our side
// before they are sent or compared.
inline QString lower(const Uuid& uuid) { return QString::fromStdString(uuidText(uuid)).toLower(); }

inline Bytes bytesOf(const QVariant& value) {
  const QByteArray array = value.toByteArray();
  return Bytes(array.begin(), array.end());
}

class BluezPeripheralTest : public ::testing::Test {
 protected:
  // QtDBus keeps connections by name and hands back the existing one for a name it knows. Each
  // test has a bus of its own, so each needs a new name, or it would get the connection to an
  // earlier test's bus.
  static QDBusConnection connectTo(const QString& address) {
    static int count = 0;
    return QDBusConnection::connectToBus(address, QStringLiteral("bluez-test-%1").arg(++count));
  }

  BluezPeripheralTest() {
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // constructor. The application is made once and then serves the later tests in the process.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    // The callbacks are set before SetUp starts sharing, so statuses_ also holds what the start
    // reports. Family goes through a callback as well: a test can fill family_ after the hub is
    // running.
    hub_.currentReading = [] { return BatteryReading{64, ChargeState::charging, 0}; };
    hub_.currentFamily = [this] { return family_; };
    hub_.onReport = [this](const DeviceReport& report) { reports_.push_back(report); };
    hub_.onStatus = [this](const Status& status) { statuses_.push_back(status); };
  }

  void SetUp() override {
    ASSERT_TRUE(fake_.ready);
    ASSERT_TRUE(bus_.isConnected());
    hub_.startSharing();
    // Sharing goes through D-Bus calls that finish later, so the start is over only when the fake
    // holds both registrations. A failed ASSERT here keeps the test body from running.
    ASSERT_TRUE(advertises(serviceUUID(pairing_)));
    EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  }

  // Calls a method of the fake's test interface. The hub lives on this thread and uses the same
  // connection, so the call must not block: runUntil keeps Qt's events going while the answer is
  // due. A failed call marks the test as failed but still returns, and callers then read defaults
  // such as 0 from the reply.
  QDBusMessage fake(const QString& method, const QList<QVariant>& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.voltaro.FakeBluetoothd"), QStringLiteral("/test"),
                                       QStringLiteral("org.voltaro.FakeBluetoothd"), method);
    call.setArguments(arguments);
    // The call's own limit of 10 s is shorter than the wait of 11 s, so a silent fake ends in an
    // error reply rather than an unfinished call.
    QDBusPendingCall pending = bus_.asyncCall(call, 10000);
    runUntil([&] { return pending.isFinished(); }, 11000);
    const QDBusMessage reply = pending.reply();
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
  }

  // True once the fake holds our application and advertisement for `service`.
  bool advertises(const Uuid& service) {
    // Both lists must hold exactly this one service, so a service left from an earlier pairing
    // counts as a mismatch.
    const auto matches = [&] {
      const auto advertisement = fake(QStringLiteral("Advertisement")).arguments();
      const auto services = fake(QStringLiteral("Services")).arguments();
      return advertisement.value(0).toString() == QStringLiteral("peripheral") &&
             advertisement.value(1).toStringList() == QStringList{lower(service)} &&
             services.value(0).toStringList() == QStringList{lower(service)};
    };
    runUntil([&] { return matches() || !fake_.ready; });
    // Asked once more, because the wait may also have ended on its time limit.
    return matches();
  }

  // A central connects, its services resolve, and it enables notifications
  // of the reading; the hub counts it from its first request.
  QString connectPhone(const QString& name) {
    // Enabling notifications needs a registered characteristic, and after a restart or a power
    // change the application may not be back yet.
    runUntil([&] { return !fake(QStringLiteral("Services")).arguments().value(0).toStringList().isEmpty(); });
    const QString device = connect(name);
    EXPECT_EQ(subscribe(device), 0u);
    return device;
  }
  // Only connects: without subscribe() the device stands for something like a keyboard. Returns
  // the device's object path, which the other helpers take.
  QString connect(const QString& name) {
    return fake(QStringLiteral("Connect"), {name}).arguments().value(0).value<QDBusObjectPath>().path();
  }
  // Returns 0 on success. A call that fails also reads as 0 here, but fake() has then recorded the
  // failure.
  unsigned subscribe(const QString& device) {
    return fake(QStringLiteral("Subscribe"),
                {QVariant::fromValue(QDBusObjectPath(device)), lower(HubBroadcaster::readingID)})
        .arguments()
        .value(0)
        .toUInt();
  }
  // Signals bluetoothd sent before this have reached the peripheral: its
  // answer comes after them on the same connection.
  void syncWithBluetoothd() {
    // The content of the answer is not looked at; only its arrival counts.
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    QDBusPendingCall pending = bus_.asyncCall(call, 5000);
    runUntil([&] { return pending.isFinished(); });
    // Signals that came in before the answer may still wait in Qt's queue, so they are delivered
    // now.
    QCoreApplication::processEvents();
  }

  // `result` is an ATT error code, with 0 for success.
  struct Read {
    std::uint8_t result = 0xFF;
    Bytes value;
  };
  Read read(const QString& device, const Uuid& characteristic) {
    const auto answer = fake(QStringLiteral("Read"), {QVariant::fromValue(QDBusObjectPath(device)),
                                                      lower(characteristic), QVariant::fromValue(kPhoneMtu)})
                            .arguments();
    return {static_cast<std::uint8_t>(answer.value(0).toUInt()), bytesOf(answer.value(1))};
  }
  // Asks from `offset` on, so a test can request a later piece without the first, or one beyond
  // the end.
  Read readAt(const QString& device, const Uuid& characteristic, std::uint16_t offset) {
    const auto answer =
        fake(QStringLiteral("ReadAt"), {QVariant::fromValue(QDBusObjectPath(device)), lower(characteristic),
                                        QVariant::fromValue(offset), QVariant::fromValue(kPhoneMtu)})
            .arguments();
    return {static_cast<std::uint8_t>(answer.value(0).toUInt()), bytesOf(answer.value(1))};
  }
  std::uint8_t write(const QString& device, const Uuid& characteristic, const Bytes& value) {
    const QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    return static_cast<std::uint8_t>(
        fake(QStringLiteral("Write"), {QVariant::fromValue(QDBusObjectPath(device)), lower(characteristic), bytes,
                                       QVariant::fromValue(kPhoneMtu)})
            .arguments()
            .value(0)
            .toUInt());
  }
  // Waits up to 2 s for something to arrive and returns the first batch that isn't empty, or an
  // empty list. A notification that comes after that batch is not waited for.
  std::vector<Bytes> notifications(const QString& device) {
    std::vector<Bytes> values;
    runUntil(
        [&] {
          const auto answer = fake(QStringLiteral("TakeNotifications"), {QVariant::fromValue(QDBusObjectPath(device))});
          const auto list = qdbus_cast<QList<QByteArray>>(answer.arguments().value(0).value<QDBusArgument>());
          for (const QByteArray& value : list) values.emplace_back(value.begin(), value.end());
          return !values.empty();
        },
        2000);
    return values;
  }

  // Builds what a phone would write: a report encoded and sealed with the channel of `pairing`.
  // Passing a pairing other than the hub's gives a report the hub can't open; more accessories
  // make it longer.
  Bytes sealedReport(const Pairing& pairing, DeviceKind kind, std::size_t accessories = 0) {
    AccessoryList list{{}, loop_.now() - 60};
    for (std::size_t i = 0; i < accessories; ++i)
      list.accessories.push_back({"Mouse", Accessory::Kind::mouse, 20, {}, {}, {}});
    const DeviceReport report{kind, BatteryReading{50, ChargeState::onBattery, loop_.now()}, {}, list};
    return *PrivateChannel::forPairing(pairing)->seal(*phone::encodeReportPayload(report, loop_.now()),
                                                      MessageKind::phoneReport, loop_.now());
  }

  // Gives the payload, or nullopt if the bytes don't open as a reading under `pairing`.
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
    loop_.advance(seconds - 0.1);
    ASSERT_EQ(loop_.pendingTasks(), 1u) << "the retry came early";
    loop_.advance(0.1);
  }
  // Log lines that begin with `start`.
  std::size_t count(const std::string& start) {
    std::size_t found = 0;
    for (const LogRecord& record : logs_.sink().records()) found += record.message.starts_with(start) ? 1 : 0;
    return found;
  }
  bool hasAdvertisement() { return !fake(QStringLiteral("Advertisement")).arguments().value(0).toString().isEmpty(); }

  // The order of these members matters: bus_ needs the address from fake_, factory_ needs bus_ and
  // loop_, and hub_ needs factory_ and pairing_. The log capture comes first so that it covers the
  // building of all the others.
  ScopedLogCapture logs_;
  FakeBluetoothd fake_;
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

}  // namespace voltaro::bluez_testing
