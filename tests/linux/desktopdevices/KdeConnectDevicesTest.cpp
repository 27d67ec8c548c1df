#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/Files.h"
#include "coordinator/BatteryRows.h"
#include "linux/desktopdevices/KdeConnectDevices.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/linux/system/ChildProcess.h"

namespace voltaro {
namespace {

const QString kService = QStringLiteral("org.kde.kdeconnect");

// Runs Qt's event loop until `done` holds, for at most five seconds.
bool spinUntil(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Asks once more, so a condition met in the very last round still counts.
  return done();
}

// Without the variable the path is relative, and the tests must then run from the source root.
std::string fakeDaemon() {
  const char* source = std::getenv("VOLTARO_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/linux/desktopdevices/fake_kdeconnectd.py";
}

// A private session bus, the daemon stand-in on it (stopped and started by
// the test), the adapter on a connection to it and the model over the adapter.
class KdeConnectDevicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QCoreApplication refers to argc and argv for as long as it lives, which here
    // is until the process ends.
    static int argc = 1;
    static char name[] = "linux_desktopdevices_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so one that exists already is used as it is.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    const auto addressFile = harness_.home.path() / "bus-address";
    // A bus whose only activatable services are those a test puts in services/.
    std::filesystem::create_directories(services());
    const auto config = harness_.home.path() / "bus.conf";
    // tmpdir gives each bus a fresh socket of its own. The policy opens up owning names and
    // sending, which a bus refuses unless its configuration allows them.
    std::ofstream(config) << ("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                  "<auth>EXTERNAL</auth><servicedir>" + services().string() + "</servicedir>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    // Collects the bus daemon's standard output, where --print-address=1 writes the address.
    const int fd = ::open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bus_daemon_ = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                 "--print-address=1"}, fd);
    ::close(fd);
    // The newline comes last: before it is there, the file may be empty or hold half an address.
    ASSERT_TRUE(testing::waitFor([&] { return readFile(addressFile).value_or("").find('\n') != std::string::npos; }));
    address_ = QString::fromStdString(*readFile(addressFile)).trimmed();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    // A connection of its own name for each bus. Qt hands back the open connection when a name is
    // reused, which would tie a later test to a bus that is gone.
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName()));
    ASSERT_TRUE(bus_->isConnected());
  }

  // Takes things down from the top: the model uses the adapter, the adapter uses the connection,
  // and the connection needs the bus. disconnectFromBus() is needed as well, because Qt keeps a
  // named connection open after the QDBusConnection object is gone.
  void TearDown() override {
    harness_.model.reset();
    source_.reset();
    daemon_.reset();
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName());
    bus_daemon_.reset();
  }

  std::filesystem::path services() const { return harness_.home.path() / "services"; }
  // Built from address_, which must not change after SetUp, or TearDown would close another name.
  QString connectionName() const { return QStringLiteral("kdeconnect-test-") + address_; }
  // Asks the bus itself, so the answer does not depend on what the adapter has noticed.
  bool daemonOnBus() const { return bus_->interface()->isServiceRegistered(kService).value(); }

  // The stand-in with `devices` ("id,name,type,charge,charging").
  void startDaemon(std::vector<std::string> devices, const std::string& pairedProperty = "isTrusted") {
    std::vector<std::string> command{"/usr/bin/python3", fakeDaemon(), "--paired-property", pairedProperty};
    command.insert(command.end(), devices.begin(), devices.end());
    daemon_ = std::make_unique<testing::ChildProcess>(command);
    ASSERT_TRUE(spinUntil([&] { return daemonOnBus(); })) << "the stand-in did not come up";
  }
  // Waits until the bus has dropped the name, so a following startDaemon() cannot take the old
  // owner for the new one.
  void stopDaemon() {
    daemon_.reset();
    ASSERT_TRUE(spinUntil([&] { return !daemonOnBus(); }));
  }

  void control(const char* method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, QStringLiteral("/control"),
                                                          QStringLiteral("org.voltaro.test.KdeConnectControl"),
                                                          QString::fromLatin1(method));
    message.setArguments(arguments);
    const QDBusMessage reply = bus_->call(message);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
  }

  // The adapter and a started model over it.
  void startSource() {
    source_ = std::make_unique<KdeConnectDevices>(*bus_, harness_.loop);
    source_->start();
    // Set before started(), so that the model finds it. This is a plain pointer: source_ stays the
    // owner and has to outlive the model.
    harness_.desktopDevices = source_.get();
    harness_.started();
  }

  // The desktop rows the panel would show now.
  std::vector<DesktopRow> rows() {
    // Lets queued updates reach the model first; otherwise the rows could lag behind what the
    // adapter reported.
    harness_.loop.runUntilIdle();
    const auto& model = *harness_.model;
    return batteryRows(model.reading(), model.snapshot(), model.settings(), harness_.loop.now()).desktopDevices;
  }
  // Name → level (-1: none) of the rows, with "(grey)" after greyed ones.
  using Levels = std::vector<std::pair<std::string, std::int64_t>>;
  Levels levels() {
    Levels shown;
    for (const DesktopRow& row : rows()) {
      // -1 keeps a row without a reading apart from a device at 0 percent. A phone out of reach at
      // 64 becomes {"Pixel 7 (grey)", 64}.
      shown.emplace_back(row.device.name + (row.isFresh ? "" : " (grey)"), row.reading ? row.reading->level : -1);
    }
    return shown;
  }
  // The order of the rows counts too. False after five seconds without a match.
  bool becomes(const Levels& expected) {
    return spinUntil([&] { return levels() == expected; });
  }

  testing::ModelHarness harness_;
  QString address_;
  std::unique_ptr<testing::ChildProcess> bus_daemon_;
  std::unique_ptr<testing::ChildProcess> daemon_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<KdeConnectDevices> source_;
};

TEST_F(KdeConnectDevicesTest, NeverStartsAnInstalledDaemonThatIsNotRunning) {
  // KDE Connect opens the network to phones: only the user starts it.
  const auto started = harness_.home.path() / "daemon-was-started";
  // This makes the name activatable: a message that lets the bus start the service would run touch
  // and leave the marker file behind.
  std::ofstream(services() / "org.kde.kdeconnect.service")
      << "[D-BUS Service]\nName=org.kde.kdeconnect\nExec=/usr/bin/touch " << started.string() << "\n";
  startSource();
  // The adapter's first look is answered ("not there") well within this.
  const QDeadlineTimer settle(500);
  while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(std::filesystem::exists(started));
  EXPECT_TRUE(levels().empty());

  // Once the user runs it, it is followed as ever.
  startDaemon({"a,Pixel 7,smartphone,64,0"});
  ASSERT_TRUE(spinUntil([&] { return !levels().empty(); }));
}

TEST_F(KdeConnectDevicesTest, PhoneAndTabletAppearWithTheirLevelsAndKinds) {
  startDaemon({"a1,Pixel 7,smartphone,64,0", "b2,Galaxy Tab,tablet,80,1"});
  startSource();
  // Phones and tablets by name.
  EXPECT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7", 64}})) << levels().size() << " rows";
  const auto shown = rows();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].device.kind, DesktopDevice::Kind::tablet);
  EXPECT_EQ(shown[0].reading->state, ChargeState::charging);
  // The daemon's own id behind a prefix; the history and the alerts use the same key.
  EXPECT_EQ(shown[1].device.id, "kdeconnect:a1");
  EXPECT_EQ(shown[1].device.kind, DesktopDevice::Kind::phone);
  EXPECT_EQ(shown[1].reading->state, ChargeState::onBattery);
  EXPECT_FALSE(source_->lacksBatteryReports());

  control("AddDevice", {QStringLiteral("c3"), QStringLiteral("Work Phone"), QStringLiteral("smartphone"), 33, false});
  EXPECT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7", 64}, {"Work Phone", 33}})) << "a second phone has its own row";
}

TEST_F(KdeConnectDevicesTest, RefreshedMovesTheRowAndTheHistoryAndAlertsAtTheLowLevelOnly) {
  startDaemon({"a1,Pixel 7,smartphone,64,0"});
  startSource();
  ASSERT_TRUE(becomes({{"Pixel 7", 64}}));
  const std::string identifier = "low.desktop.kdeconnect:a1";

  struct Step {
    int charge;
    std::int64_t historyLevel;  // the series' last point
    bool alerted;
  };
  // The alert level is 20, and the posted identifiers pile up over the steps: none at 21, one at
  // 20, and still that one at 19.
  const Step steps[] = {{21, 21, false}, {20, 20, true}, {19, 19, true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.charge);
    harness_.loop.advance(60);
    control("Refresh", {QStringLiteral("a1"), false, step.charge});
    EXPECT_TRUE(becomes({{"Pixel 7", step.charge}}));
    const auto& series = harness_.history.namedPoints().at("kdeconnect:a1");
    EXPECT_EQ(series.back().level, step.historyLevel);
    EXPECT_FALSE(series.back().onPower);
    // Runs what the new reading queued, so an alert has been posted before the count.
    harness_.loop.runUntilIdle();
    const auto posted = harness_.notifications.addedIdentifiers();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), identifier), step.alerted ? 1 : 0)
        << "one alert at 20, none above it, none again at 19";
  }
  EXPECT_EQ(harness_.notifications.added.back().title, "Pixel 7: low battery");
}

TEST_F(KdeConnectDevicesTest, OutOfReachGreysTheRowWithItsLastReadingThenItComesBack) {
  startDaemon({"a1,Pixel 7,smartphone,64,0", "b2,Galaxy Tab,tablet,80,1"});
  startSource();
  ASSERT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7", 64}}));

  control("SetReachable", {QStringLiteral("a1"), false});
  EXPECT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7 (grey)", 64}}));
  // Two hours on the harness's clock, with no real waiting. The greyed row keeps the time of its
  // last reading, hence "2 hr ago".
  harness_.loop.advance(2 * 3600);
  const auto grey = rows().back();
  EXPECT_EQ(desktopStatusText(grey, harness_.loop.now()), "On battery \u00b7 Updated 2 hr ago");

  control("SetReachable", {QStringLiteral("a1"), true});
  EXPECT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7", 64}}));
}

// Two different losses: with the daemon gone its devices stay as greyed rows, but once it is back,
// a device it no longer lists is dropped.
TEST_F(KdeConnectDevicesTest, TheDaemonStoppingAndReturningKeepsNoStaleDevice) {
  startDaemon({"a1,Pixel 7,smartphone,64,0", "b2,Galaxy Tab,tablet,80,1"});
  startSource();
  ASSERT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7", 64}}));

  stopDaemon();
  EXPECT_TRUE(becomes({{"Galaxy Tab (grey)", 80}, {"Pixel 7 (grey)", 64}})) << "last readings, out of reach";
  EXPECT_FALSE(source_->isDaemonPresent());

  // Back without the tablet (unpaired meanwhile), the phone lower.
  startDaemon({"a1,Pixel 7,smartphone,58,0"});
  EXPECT_TRUE(becomes({{"Pixel 7", 58}}));
  // The tablet has left the adapter as well, not just the rows.
  EXPECT_EQ(source_->current().size(), 1u);
}

TEST_F(KdeConnectDevicesTest, APhoneOutOfReachSinceBeforeTheStartShowsItsStoredReadingGreyed) {
  MacSnapshot stored;
  stored.desktopDevices = {
      {"kdeconnect:a1", "Pixel 7", DesktopDevice::Kind::phone, 55, false, true, testing::kStart - 600}};
  // Stored before the model starts. Its 55 differs from the daemon's 64, so the row tells which of
  // the two it shows.
  ASSERT_TRUE(saveToGroup(stored, kSnapshotFileName, harness_.info).ok());
  // The sixth field starts the phone out of reach.
  startDaemon({"a1,Pixel 7,smartphone,64,0,0", "b2,Galaxy Tab,tablet,80,1"});
  startSource();
  // Runs only if the expectation fails, and lists the rows as they are then.
  EXPECT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7 (grey)", 55}})) << [&] {
    std::string all;
    for (const auto& [name, level] : levels()) all += name + " " + std::to_string(level) + "; ";
    return all;
  }();
  control("SetReachable", {QStringLiteral("a1"), true});
  EXPECT_TRUE(becomes({{"Galaxy Tab", 80}, {"Pixel 7", 64}}));
}

TEST_F(KdeConnectDevicesTest, AVersionThatSaysIsPairedWorksToo) {
  startDaemon({"a1,Pixel 7,smartphone,64,0"}, "isPaired");
  startSource();
  EXPECT_TRUE(becomes({{"Pixel 7", 64}}));
}

TEST_F(KdeConnectDevicesTest, ADaemonWithoutBatteriesAsksForTheBatteryPlugin) {
  // The daemon runs but has no device to report, which is not the same as no daemon at all.
  startDaemon({});
  startSource();
  EXPECT_TRUE(spinUntil([&] { return harness_.model->desktopLacksBatteryReports(); }));
  control("AddDevice", {QStringLiteral("a1"), QStringLiteral("Pixel 7"), QStringLiteral("smartphone"), 64, false});
  EXPECT_TRUE(becomes({{"Pixel 7", 64}}));
  // One device with a battery is enough to withdraw the hint.
  EXPECT_FALSE(harness_.model->desktopLacksBatteryReports());
}

}  // namespace
}  // namespace voltaro
