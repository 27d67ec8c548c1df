// The application's hub follows bluetoothd's adapters: it serves over
// Bluetooth as soon as a powered adapter is there and falls back to the
// loopback socket, showing the radio's status, when it goes.

#include <gtest/gtest.h>

#include <QDBusObjectPath>

#include "app/ApplicationHub.h"
#include "hub/PrivateChannel.h"
#include "linux/loopback/LoopbackCentral.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/linux/bluez/FakeBluetoothd.h"
#include "tests/support/TempHome.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro {
namespace {

using namespace bluez_testing;
using Case = HubStatus::Case;
using Source = ApplicationHub::Source;

class ApplicationHubTest : public ::testing::Test {
 protected:
  // Qt hands back the existing connection when a name is used twice, and that one would lead to an
  // earlier test's bus. The counter gives each connection its own name.
  static QDBusConnection connectTo(const QString& address) {
    static int count = 0;
    return QDBusConnection::connectToBus(address, QStringLiteral("application-hub-test-%1").arg(++count));
  }

  ApplicationHubTest() {
    // QCoreApplication keeps referring to argc and argv for as long as it lives, so they are
    // static. It is made once and left for the later tests, since a process can have only one.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
    std::filesystem::create_directories(home_.runtimeDir());
  }

  // Here and not in the constructor, because a fatal assertion can't be used there; a failure in
  // SetUp also keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(fake_.ready);
    ASSERT_TRUE(bus_.isConnected());
  }

  // Makes the hub and starts sharing, as the application does.
  void start() {
    // The order matters: the callbacks are in place before sharing starts, so the first statuses
    // are recorded too. A test that needs a different bluetoothd changes the fake before calling
    // this.
    hub_.emplace(loop_, bus_, PeripheralChoice::automatic, socket_);
    link_ = hub_->makeHubLink(pairing_);
    HubCallbacks callbacks;
    callbacks.onStatus = [this](const HubStatus& status) { statuses_.push_back(status); };
    callbacks.onReport = [this](const DeviceReport& report) { reports_.push_back(report); };
    link_->setCallbacks(std::move(callbacks));
    link_->startSharing();
    settle();
  }

  // Runs Qt's events and what falls due now on the loop, without moving its
  // time, until `done` holds.
  bool pump(const std::function<bool()>& done) {
    // The loop's work runs inside the condition, so Qt's events and the loop take turns on this
    // one thread. `done` is asked once more at the end, so it must bear repeated calls, and a wait
    // that ended without it returns false.
    runUntil([&] {
      loop_.runUntilIdle();
      return done();
    });
    return done();
  }
  // Until the status is more than "starting".
  void settle() {
    // The check for an empty list comes first, as back() needs an element. After a clear() this
    // therefore waits for a new status.
    pump([&] { return !statuses_.empty() && statuses_.back() != HubStatus::of(Case::starting); });
  }
  QDBusMessage fake(const QString& method, const QList<QVariant>& arguments = {}) {
    const QDBusMessage reply = callFake(bus_, method, arguments);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply;
  }
  bool advertises() {
    return pump([&] {
      // Both the advertisement and the services have to be registered. value(0) gives an empty
      // value when the reply has no arguments, so a failed call reads as not advertising yet.
      return fake(QStringLiteral("Advertisement")).arguments().value(0).toString() == QStringLiteral("peripheral") &&
             !fake(QStringLiteral("Services")).arguments().value(0).toStringList().isEmpty();
    });
  }
  bool listens() { return loopbackHubListens(socket_); }

  // Declared first, so messages are captured from before the hub exists until after it is gone.
  ScopedLogCapture logs_;
  testing::TempHome home_;
  std::filesystem::path socket_ = home_.runtimeDir() / "voltaro-hub.socket";
  FakeBluetoothd fake_;
  // Reads fake_.address, so it has to stay below fake_.
  QDBusConnection bus_ = connectTo(fake_.address);
  ManualLoop loop_{wallClockNow()};
  Pairing pairing_{std::vector<std::uint8_t>(32, 0x21), "Desk", DeviceKind::mac};
  std::optional<ApplicationHub> hub_;
  // Declared after hub_, which makes it, so the link is destroyed first.
  std::unique_ptr<HubLink> link_;
  std::vector<HubStatus> statuses_;
  std::vector<DeviceReport> reports_;
};

TEST_F(ApplicationHubTest, AnAdapterAddedAfterStartIsUsedAtOnce) {
  fake(QStringLiteral("Restart"), {false, false});  // bluetoothd without an adapter
  start();
  EXPECT_EQ(statuses_.back(), HubStatus::of(Case::unsupported));
  EXPECT_TRUE(listens());
  EXPECT_TRUE(logs_.sink().contains(
      "HubBroadcaster", LogLevel::info,
      "No Bluetooth adapter: only local phones and voltaro-phone can reach this computer, on the loopback socket"));

  const AbsoluteTime before = loop_.now();
  // Leaves only the statuses that the new adapter brings, and makes the settle() below wait for
  // one of them.
  statuses_.clear();
  fake(QStringLiteral("AddAdapter"), {true});
  // pump() never moves the loop's time, so a switch that hung on a later timer would not happen
  // and this would fail.
  ASSERT_TRUE(advertises());
  EXPECT_EQ(loop_.now(), before) << "waited for a timer";
  EXPECT_EQ(hub_->source(), Source::bluez);
  settle();
  EXPECT_EQ(statuses_, (std::vector<HubStatus>{HubStatus::of(Case::starting), HubStatus::of(Case::waiting)}));
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(ApplicationHubTest, APhoneOnTheSocketIsServedButIsNoRadio) {
  fake(QStringLiteral("Restart"), {false, false});
  start();
  auto phone = LoopbackCentral::connect(socket_, 2000);
  ASSERT_TRUE(phone);
  // The hub runs on this test's own loop, so it can answer only while the phone's waiting turns
  // that loop: ready descriptors are marked first, then their handlers run.
  phone->pump = [this] {
    loop_.markReadyDescriptors();
    loop_.runUntilIdle();
  };
  ASSERT_EQ(phone->request(loopback::Discover{serviceUUID(pairing_)})->result, AttResult::success);
  ASSERT_EQ(phone->request(loopback::Subscribe{HubBroadcaster::readingID})->result, AttResult::success);
  const DeviceReport report{DeviceKind::iPhone, BatteryReading{50, ChargeState::onBattery, loop_.now()}, {}, {}};
  // Sealed with the same pairing the hub was given and at the loop's time, as a paired phone would
  // do it.
  const auto sealed = PrivateChannel::forPairing(pairing_)->seal(*phone::encodeReportPayload(report, loop_.now()),
                                                                 MessageKind::phoneReport, loop_.now());
  EXPECT_EQ(phone->writeInPieces(HubBroadcaster::reportID, *sealed), AttResult::success);
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(statuses_.back(), HubStatus::of(Case::unsupported));
  // Looks through the whole history, so even a brief "connected" that was replaced at once is
  // caught.
  for (const HubStatus& status : statuses_) {
    EXPECT_NE(status.kind, Case::connected) << "the socket passed for the radio";
  }
}

TEST_F(ApplicationHubTest, WhenTheRadioGoesTheLoopbackServesAndTheRadiosStatusShows) {
  struct Row {
    const char* name;
    const char* action;
    QList<QVariant> arguments;
    const char* restore;
    QList<QVariant> restoreArguments;
    Case status;
  };
  // Each row undoes its own action and ends on Bluetooth with the status waiting, so the next one
  // starts from the same state.
  const Row rows[] = {
      {"the adapter goes", "RemoveAdapter", {}, "AddAdapter", {true}, Case::unsupported},
      {"the adapter is powered off", "SetPowered", {false}, "SetPowered", {true}, Case::bluetoothOff},
  };
  start();
  ASSERT_TRUE(advertises());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fake(QString::fromUtf8(row.action), row.arguments);
    // Lets the loss reach the hub before any time passes, so the full wait for falling back still
    // lies ahead.
    pump([&] { return statuses_.back() == HubStatus::of(row.status); });
    // The two advances bracket the limit: nothing listens 0.1 seconds before it, and the socket is
    // open once it is reached.
    loop_.advance(ApplicationHub::kFallBackSeconds - 0.1);
    EXPECT_FALSE(listens()) << "fell back early";
    loop_.advance(0.1);
    settle();
    EXPECT_TRUE(listens());
    EXPECT_EQ(hub_->source(), Source::loopback);
    // The loopback is serving by now, yet the reason the radio is missing stays on show.
    EXPECT_EQ(statuses_.back(), HubStatus::of(row.status));

    fake(QString::fromUtf8(row.restore), row.restoreArguments);
    ASSERT_TRUE(advertises());
    settle();
    EXPECT_EQ(statuses_.back(), HubStatus::of(Case::waiting));
    EXPECT_FALSE(std::filesystem::exists(socket_));
  }
}

TEST_F(ApplicationHubTest, ABluetoothdRestartIsRiddenOutOverBluetooth) {
  start();
  ASSERT_TRUE(advertises());
  fake(QStringLiteral("Restart"), {true, false});
  ASSERT_TRUE(advertises());
  // Lets the whole wait go by after bluetoothd is back: a fallback timer left over from the gap
  // would fire here and move the hub to the socket.
  loop_.advance(ApplicationHub::kFallBackSeconds);
  EXPECT_EQ(hub_->source(), Source::bluez);
  EXPECT_FALSE(std::filesystem::exists(socket_));
  // The end state alone would not show a short fallback that was undone again, but its log message
  // would remain.
  for (const LogRecord& record : logs_.sink().records()) {
    EXPECT_FALSE(record.message.starts_with("No Bluetooth adapter")) << "fell back meanwhile";
  }
}

}  // namespace
}  // namespace voltaro
