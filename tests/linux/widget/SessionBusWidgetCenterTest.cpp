/*
 * Sends widget reload requests over a real D-Bus session bus and checks what the listening side
 * hears. Each fixture test starts a private dbus-daemon and opens two named connections to it, one
 * for the sender and one for the WidgetReloadListener. Two clocks are at work: the bus delivers in
 * real time, so tests pump Qt events through waitFor() or settle(), while the throttle and the
 * widget host run on loop_, which moves when a test advances it. A listener has to exist before
 * the signal is sent, as the bus does not keep signals for latecomers.
 */
#include "linux/widget/SessionBusWidgetCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <memory>

#include "testing/ManualLoop.h"
#include "model/GroupStore.h"
#include "model/MacWidgetRefresher.h"
#include "tests/support/TempHome.h"
#include "widget/WidgetHost.h"
#include "tests/support/PrivateSessionBus.h"

namespace voltaro {
namespace {

constexpr const char* kBundle = "app.test.Voltaro";
constexpr int kWaitMilliseconds = 10000;

bool waitFor(const std::function<bool()>& condition) {
  const QDeadlineTimer deadline(kWaitMilliseconds);
  // The condition is tested before the deadline, so one that already holds succeeds without
  // pumping an event. The short sleep keeps the loop from spinning a core.
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Lets the bus deliver whatever is on its way, for checks that nothing came.
void settle() {
  // Runs its full 300 ms, unlike waitFor(), because silence has no condition that could end the
  // wait early.
  const QDeadlineTimer deadline(300);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

// The application and the widget each on their own connection to a private
// session bus, the widget's host reading a group store in a temporary home.
class SessionBusWidgetCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QCoreApplication keeps references to argc and argv for its whole life, so they must outlive
    // this function.
    static int argc = 1;
    static char name[] = "linux_widget_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc, argv);

    // With --nofork the daemon stays the process that QProcess started, so TearDown() can end it.
    // The address it prints on standard output is read below.
    daemon_.start("dbus-daemon", {kPrivateSessionBusArgument, "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(kWaitMilliseconds));
    ASSERT_TRUE(daemon_.waitForReadyRead(kWaitMilliseconds));
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    // Different names give separate connections; asking for the same name twice would return the
    // first connection again.
    appBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "application"));
    widgetBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "widget"));
    ASSERT_TRUE(appBus_->isConnected());
    ASSERT_TRUE(widgetBus_->isConnected());
  }

  void TearDown() override {
    appBus_.reset();
    widgetBus_.reset();
    // Connection names are global to the process. If they stayed registered, the next test's
    // connectToBus() would get the old connection back instead of one to its own daemon.
    QDBusConnection::disconnectFromBus("application");
    QDBusConnection::disconnectFromBus("widget");
    daemon_.terminate();
    if (!daemon_.waitForFinished(kWaitMilliseconds)) daemon_.kill();
  }

  void savePhoneLevel(std::int64_t level) {
    MacSnapshot snapshot;
    snapshot.reports[DeviceKind::iPhone] =
        DeviceReport{DeviceKind::iPhone, BatteryReading{level, ChargeState::onBattery, loop_.now()}, {}, {}};
    // A failed ASSERT here leaves this helper but not the calling test.
    ASSERT_TRUE(saveToGroup(snapshot, kSnapshotFileName, info_).ok());
  }

  std::optional<std::int64_t> shownPhoneLevel() const {
    const auto& readings = host_.current().readings;
    const auto found = readings.find(DeviceKind::iPhone);
    if (found == readings.end()) return std::nullopt;
    return found->second.level;
  }

  std::unique_ptr<QCoreApplication> app_;
  QProcess daemon_;
  std::unique_ptr<QDBusConnection> appBus_;
  std::unique_ptr<QDBusConnection> widgetBus_;
  testing::TempHome home_;
  AppInfo info_{kBundle, "1.0", "group.test"};
  ManualLoop loop_{700000000};
  // The sources capture this and read the store when called, so a later save is seen. info_ and
  // loop_ are declared earlier and host_ later, which keeps everything a member refers to alive
  // until after that member is destroyed.
  BatteryProvider provider_{ProviderSources{[this] { return peekSnapshot(info_); },
                                            [this] { return peekSettings(info_); },
                                            [] { return std::optional<BatteryReading>(); },
                                            [this] { return loop_.now(); }, [](AbsoluteTime) { return 12; }}};
  WidgetHost host_{loop_, provider_};
};

TEST_F(SessionBusWidgetCenterTest, TheApplicationsReloadReachesARunningWidget) {
  WidgetReloadListener listener(*widgetBus_, kBundle);
  ASSERT_TRUE(listener.isListening());
  std::vector<std::string> kinds;
  listener.onReload = [&](const std::string& kind) {
    kinds.push_back(kind);
    if (kind == kWidgetKind) host_.reloadTimelines();
  };
  savePhoneLevel(40);
  host_.start();
  loop_.runUntilIdle();
  ASSERT_EQ(shownPhoneLevel(), 40);

  // The application saves, then asks through its throttle.
  SessionBusWidgetCenter center(*appBus_, kBundle);
  MacWidgetRefresher refresher(loop_, center);
  savePhoneLevel(75);
  refresher.requestReload(0);
  // The request waits in the throttle until virtual time has moved by the full reload wait; no
  // signal is expected before that.
  loop_.advance(MacWidgetRefresher::kReloadWaitSeconds);
  ASSERT_TRUE(waitFor([&] { return !kinds.empty(); }));
  EXPECT_EQ(kinds, std::vector<std::string>{"VoltaroMacWidget"});
  loop_.runUntilIdle();
  EXPECT_EQ(shownPhoneLevel(), 75);
  // One read comes from start() and one from the reload, so the signal caused exactly one extra
  // read.
  EXPECT_EQ(host_.timelinesRead(), 2u);
}

TEST_F(SessionBusWidgetCenterTest, OtherInterfacesAndMalformedSignalsAreNotHeard) {
  WidgetReloadListener listener(*widgetBus_, kBundle);
  int heard = 0;
  listener.onReload = [&](const std::string&) { ++heard; };
  SessionBusWidgetCenter(*appBus_, "app.other.Voltaro").reloadTimelines(kWidgetKind);
  // The bundle identifier serves as the D-Bus interface name. This signal has the right path,
  // interface and name but no argument; the next one carries an integer where a string is
  // expected.
  QDBusMessage noArgument = QDBusMessage::createSignal(kWidgetCenterPath, kBundle, kReloadTimelinesSignal);
  appBus_->send(noArgument);
  QDBusMessage number = QDBusMessage::createSignal(kWidgetCenterPath, kBundle, kReloadTimelinesSignal);
  number << 7;
  appBus_->send(number);
  settle();
  EXPECT_EQ(heard, 0);
  // A well-formed signal must still get through. Without it, a listener that heard nothing at all
  // would pass the zero check above.
  SessionBusWidgetCenter(*appBus_, kBundle).reloadTimelines(kWidgetKind);
  EXPECT_TRUE(waitFor([&] { return heard == 1; }));
}

TEST(SessionBusWidgetCenterNoBusTest, WithoutABusNothingIsSentOrHeard) {
  // No connection was registered under this name, so Qt hands back a disconnected object instead
  // of failing.
  const QDBusConnection none("no-bus");
  WidgetReloadListener listener(none, kBundle);
  EXPECT_FALSE(listener.isListening());
  SessionBusWidgetCenter center(none, kBundle);
  center.reloadTimelines(kWidgetKind);  // must not crash or throw
}

}  // namespace
}  // namespace voltaro
