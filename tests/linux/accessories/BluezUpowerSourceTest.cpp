/*
 * Drives BluezUpowerSource against mocked BlueZ and UPower services on a private message bus. The
 * fixture starts a bus daemon for each test, brings the mocks up on demand and alters their
 * devices through D-Bus calls, while the source listens on the same connection. Announcements from
 * the source are counted, and its state is read back through small helpers that flatten it into
 * comparable lists. Signals arrive through Qt's event loop, so expectations about a later state
 * run that loop until they hold or time runs out.
 */
#include "linux/accessories/BluezUpowerSource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <algorithm>
#include <memory>
#include <tuple>

#include "base/Files.h"
#include "testing/ManualLoop.h"
#include "tests/linux/system/ChildProcess.h"
#include "tests/support/TempHome.h"
#include "tests/support/PrivateSessionBus.h"

namespace voltaro {
namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kUpower = QStringLiteral("org.freedesktop.UPower");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// Runs Qt's event loop until `done` holds, for at most five seconds.
bool spinUntil(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Asks again because the loop may have ended on the deadline. The condition is evaluated many
  // times, so it must not change what it tests.
  return done();
}

// A private bus with python3-dbusmock's bluez5 and upower templates, started
// and stopped one by one, and the source on a connection to it.
class BluezUpowerSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps referring to argc and argv after its constructor returns, so these
    // are static rather than local to the call.
    static int argc = 1;
    static char name[] = "linux_accessories_tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so an existing one is kept. The new one is not
    // deleted here and stays for later suites.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    // The daemon prints its address on descriptor 1, and the test reads it back from this file.
    const auto addressFile = home_.path() / "bus-address";
    const int fd = ::open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    daemon_ = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", kPrivateSessionBusArgument, "--nofork", "--print-address=1"}, fd);
    ::close(fd);
    // Waits for the newline rather than for some content, since a read in the middle of the write
    // would yield a cut-off address.
    ASSERT_TRUE(testing::waitFor([&] { return readFile(addressFile).value_or("").find('\n') != std::string::npos; }));
    // The address is then exported as that of the system bus, before a mock starts, because D-Bus
    // clients look there for a system bus other than the default one.
    address_ = QString::fromStdString(*readFile(addressFile)).trimmed();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8().constData(), 1);
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName()));
    ASSERT_TRUE(bus_->isConnected());
  }

  // Takes things down against the order of dependence: the source first, as it works on the
  // connection, then the mocks, the connection and last the daemon. The handle in bus_ is dropped
  // before disconnectFromBus, since Qt closes a connection only when no handle refers to it.
  void TearDown() override {
    source_.reset();
    bluez_.reset();
    upower_.reset();
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName());
    daemon_.reset();
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

  // Qt hands back the existing connection when a name is used twice, so the daemon's address is
  // made part of the name to keep tests on different daemons apart.
  QString connectionName() const { return QStringLiteral("accessory-test-") + address_; }

  // Returns once the bus lists the service, so callers can send it calls straight away. A mock
  // that fails to appear is a non-fatal failure, because gtest's fatal assertions cannot be used
  // in a function that returns a value.
  std::unique_ptr<testing::ChildProcess> startMock(const char* name, const QString& service) {
    auto mock = std::make_unique<testing::ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--template", name});
    EXPECT_TRUE(spinUntil([&] { return bus_->interface()->isServiceRegistered(service).value(); }))
        << name << " did not come up";
    return mock;
  }
  void startBluez() {
    bluez_ = startMock("bluez5", kBluez);
    // The device helpers name hci0 in their calls, so the adapter has to exist before they are
    // used.
    call(kBluez, "/", "org.bluez.Mock", "AddAdapter", {QStringLiteral("hci0"), QStringLiteral("desk")});
  }
  void stopBluez() {
    bluez_.reset();
    // Without this wait a following startBluez could see the old instance's name still registered
    // and take the new mock for ready.
    ASSERT_TRUE(spinUntil([&] { return !bus_->interface()->isServiceRegistered(kBluez).value(); }));
  }

  // Sends one blocking call. An error reply is recorded as a test failure with the bus's message,
  // and is still returned, so callers read its arguments with value(0), which gives an invalid
  // QVariant when there are none.
  QDBusMessage call(const QString& service, const QString& path, const QString& interface, const char* method,
                    const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QString::fromLatin1(method));
    message.setArguments(arguments);
    QDBusMessage reply = bus_->call(message);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
    return reply;
  }

  // A paired device of class `deviceClass`; connected when asked.
  QString addDevice(const char* address, const char* name, unsigned deviceClass, bool connected) {
    const auto reply = call(kBluez, "/", "org.bluez.Mock", "AddDevice",
                            {QStringLiteral("hci0"), QString::fromLatin1(address), QString::fromUtf8(name)});
    const QString path = reply.arguments().value(0).toString();
    call(kBluez, "/", "org.bluez.Mock", "PairDevice",
         {QStringLiteral("hci0"), QString::fromLatin1(address), QVariant::fromValue(0u)});
    // AddDevice takes no class, so it is written afterwards, and before the optional connect, so
    // that a device that shows up as connected already has it.
    call(kBluez, path, kMock, "UpdateProperties",
         {QStringLiteral("org.bluez.Device1"), QVariantMap{{QStringLiteral("Class"), QVariant::fromValue(deviceClass)}}});
    if (connected) setConnected(address, true);
    return path;
  }
  void setConnected(const char* address, bool connected) {
    call(kBluez, "/", "org.bluez.Mock", connected ? "ConnectDevice" : "DisconnectDevice",
         {QStringLiteral("hci0"), QString::fromLatin1(address)});
  }
  // Battery1 appears on the device, announced as BlueZ does.
  void addBattery(const QString& path, int percentage) {
    // The cast fixes the type on the wire: QtDBus sends a uchar as a D-Bus byte, which is BlueZ's
    // type for Percentage, but an int as a 32-bit integer.
    const QVariantMap properties{{QStringLiteral("Percentage"), QVariant::fromValue(static_cast<uchar>(percentage))}};
    call(kBluez, path, kMock, "AddProperties", {QStringLiteral("org.bluez.Battery1"), properties});
    // The map is streamed by hand because QtDBus knows QVariantMap but not a map of such maps
    // unless that type is registered. Giving the key and value types to beginMap yields a{sa{sv}},
    // as the signal's signature below requires.
    QDBusArgument interfaces;
    interfaces.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QVariantMap>());
    interfaces.beginMapEntry();
    interfaces << QStringLiteral("org.bluez.Battery1") << properties;
    interfaces.endMapEntry();
    interfaces.endMap();
    call(kBluez, "/", kMock, "EmitSignal",
         {QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("InterfacesAdded"),
          QStringLiteral("oa{sa{sv}}"), QVariantList{QVariant::fromValue(QDBusObjectPath(path)), QVariant::fromValue(interfaces)}});
  }
  // Updates a property that addBattery has put on the device before; the byte cast is needed here
  // for the same reason.
  void setBattery(const QString& path, int percentage) {
    call(kBluez, path, kMock, "UpdateProperties",
         {QStringLiteral("org.bluez.Battery1"),
          QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(static_cast<uchar>(percentage))}}});
  }

  void startSource() {
    source_ = std::make_unique<BluezUpowerSource>(*bus_);
    // Registered before start, so that changes announced while loading are counted too.
    source_->observeChanges([this] { ++changes_; });
    source_->start();
    ASSERT_TRUE(spinUntil([&] { return !source_->isLoading(); }));
  }

  // The connected devices' names and levels (-1: none) the source holds now.
  std::vector<std::pair<std::string, std::int64_t>> connectedLevels() const {
    std::vector<std::pair<std::string, std::int64_t>> levels;
    // No set at all gives an empty list, the same as a set without connected devices. Tests that
    // care about the difference look at current() as well.
    const auto set = source_->current();
    if (!set) return levels;
    for (const auto& device : set->devices) {
      // The order is the source's own, and the expected lists rely on it.
      if (device.isConnected) levels.emplace_back(device.name, device.level.value_or(-1));
    }
    return levels;
  }
  using Levels = std::vector<std::pair<std::string, std::int64_t>>;

  testing::TempHome home_;
  QString address_;
  std::unique_ptr<testing::ChildProcess> daemon_;
  std::unique_ptr<testing::ChildProcess> bluez_;
  std::unique_ptr<testing::ChildProcess> upower_;
  std::unique_ptr<QDBusConnection> bus_;
  std::unique_ptr<BluezUpowerSource> source_;
  // Tests compare this with a value noted beforehand instead of an exact count, since one action
  // may be announced more than once.
  int changes_ = 0;
};

TEST_F(BluezUpowerSourceTest, FollowsDevicesAppearingConnectingAndChangingLevel) {
  startBluez();
  // The keyboard exists before the source starts and so exercises the initial load; the steps
  // further down exercise live updates.
  const QString keyboard = addDevice("9C:58:84:0A:3E:71", "Desk Keyboard", 0x002540, true);
  addBattery(keyboard, 85);
  startSource();
  ASSERT_TRUE(source_->current());
  const auto loaded = source_->current()->devices;
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].address, "9C:58:84:0A:3E:71");
  EXPECT_EQ(loaded[0].minorType, "Keyboard");
  EXPECT_EQ(connectedLevels(), (Levels{{"Desk Keyboard", 85}}));

  struct Step {
    const char* label;
    std::function<void()> act;
    Levels expected;
  };
  // Filled by the first step and used by the third. Each step also builds on the state the
  // previous one left, so their order matters.
  QString mouse;
  const Step steps[] = {
      {"a device appears, not connected", [&] { mouse = addDevice("F4:D4:88:63:0C:12", "Desk Mouse", 0x002580, false); },
       {{"Desk Keyboard", 85}}},
      {"it connects", [&] { setConnected("F4:D4:88:63:0C:12", true); }, {{"Desk Keyboard", 85}, {"Desk Mouse", -1}}},
      {"its battery appears", [&] { addBattery(mouse, 40); }, {{"Desk Keyboard", 85}, {"Desk Mouse", 40}}},
      {"a level changes", [&] { setBattery(keyboard, 60); }, {{"Desk Keyboard", 60}, {"Desk Mouse", 40}}},
      {"a device disconnects", [&] { setConnected("9C:58:84:0A:3E:71", false); }, {{"Desk Mouse", 40}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    const int before = changes_;
    step.act();
    // Both halves are needed. The first step leaves the connected list as it was, so there the
    // counter alone shows that the source noticed; in the others the list proves that the right
    // thing changed.
    EXPECT_TRUE(spinUntil([&] { return changes_ > before && connectedLevels() == step.expected; }))
        << "held " << connectedLevels().size() << ", changes announced " << changes_ - before;
  }
}

TEST_F(BluezUpowerSourceTest, BluezRestartingAndMissing) {
  // Started with no mock running, and kept through all that follows: the same source must pick
  // BlueZ up, lose it and pick it up again.
  startSource();
  EXPECT_FALSE(source_->current()) << "no BlueZ: nothing to read";
  EXPECT_NE(source_->bluetoothProblem(), "");

  startBluez();
  addDevice("9C:58:84:0A:3E:71", "Desk Keyboard", 0x002540, true);
  EXPECT_TRUE(spinUntil([&] { return connectedLevels() == Levels{{"Desk Keyboard", -1}}; }))
      << "loaded once BlueZ came up";

  const int before = changes_;
  stopBluez();
  // Losing the service must be announced and must drop the whole set, not leave the last known
  // devices in place.
  EXPECT_TRUE(spinUntil([&] { return changes_ > before && !source_->current(); }));

  startBluez();
  addDevice("F4:D4:88:63:0C:12", "Desk Mouse", 0x002580, true);
  EXPECT_TRUE(spinUntil([&] { return connectedLevels() == Levels{{"Desk Mouse", -1}}; }))
      << "the new instance's devices only";
}

TEST_F(BluezUpowerSourceTest, ThePowerListingFollowsUpower) {
  startBluez();
  upower_ = startMock("upower", kUpower);
  const auto added = call(kUpower, "/org/freedesktop/UPower", kMock, "AddDischargingBattery",
                          {QStringLiteral("mouse"), QStringLiteral("MX 3"), 39.5, QVariant::fromValue(qint64(3600))});
  // The path is accepted as an object path or as a plain string, whichever type the mock's reply
  // carries.
  const QVariant returned = added.arguments().value(0);
  const QString path = returned.canConvert<QDBusObjectPath>() ? returned.value<QDBusObjectPath>().path()
                                                              : returned.toString();
  ASSERT_FALSE(path.isEmpty());
  call(kUpower, "/org/freedesktop/UPower", kMock, "SetDeviceProperties",
       {QVariant::fromValue(QDBusObjectPath(path)),
        QVariantMap{{QStringLiteral("PowerSupply"), QVariant(false)},
                    {QStringLiteral("Type"), QVariant(5u)}}});
  startSource();
  // A missing set reads as an empty listing, so the polling conditions can call this at any time.
  const auto listing = [&] { return source_->current().value_or(AccessorySourceSet{}).listing; };
  // The level is rounded to a whole number: 39.5 must be listed as 40. The false says that it is
  // not charging.
  EXPECT_TRUE(spinUntil([&] { return listing() == std::vector<PowerListingEntry>{{"MX 3", 40, false}}; }));

  const int before = changes_;
  // Level and state change in one call, and both must arrive: 12.0 as 12, and State 1 as charging.
  call(kUpower, "/org/freedesktop/UPower", kMock, "SetDeviceProperties",
       {QVariant::fromValue(QDBusObjectPath(path)),
        QVariantMap{{QStringLiteral("Percentage"), QVariant(12.0)},
                    {QStringLiteral("State"), QVariant(1u)}}});
  EXPECT_TRUE(spinUntil(
      [&] { return changes_ > before && listing() == std::vector<PowerListingEntry>{{"MX 3", 12, true}}; }));

  upower_.reset();
  // An empty listing alone would also be true of a missing set, so current() is checked to show
  // that the Bluetooth part is still there.
  EXPECT_TRUE(spinUntil([&] { return source_->current() && listing().empty(); }))
      << "UPower gone: the Bluetooth levels alone";
}

// A mouse on a receiver and a controller on USB are UPower's alone; a
// Bluetooth mouse that UPower lists too (by its address) stays an accessory.
TEST_F(BluezUpowerSourceTest, UpowerPeripheralsThatBluetoothDoesNotReportBecomeDesktopDevices) {
  startBluez();
  addDevice("F4:D4:88:63:0C:12", "Desk Mouse", 0x002580, true);
  upower_ = startMock("upower", kUpower);
  // `serial` is added (the template has none); `more` are further properties.
  const auto peripheral = [&](const char* device, const char* model, double percentage, unsigned type,
                              const char* serial, QVariantMap more) {
    const auto added = call(kUpower, "/org/freedesktop/UPower", kMock, "AddDischargingBattery",
                            {QString::fromLatin1(device), QString::fromLatin1(model), percentage,
                             QVariant::fromValue(qint64(3600))});
    const QVariant returned = added.arguments().value(0);
    const QString path = returned.canConvert<QDBusObjectPath>() ? returned.value<QDBusObjectPath>().path()
                                                                : returned.toString();
    // Defaults to a device that does not power the machine; the laptop battery below passes true
    // and keeps it.
    if (!more.contains(QStringLiteral("PowerSupply"))) more.insert(QStringLiteral("PowerSupply"), QVariant(false));
    more.insert(QStringLiteral("Type"), QVariant(type));
    call(kUpower, "/org/freedesktop/UPower", kMock, "SetDeviceProperties",
         {QVariant::fromValue(QDBusObjectPath(path)), more});
    if (serial != nullptr) {
      // AddProperty takes its value as a variant, hence the QDBusVariant wrapper around the
      // string.
      call(kUpower, path, kMock, "AddProperty",
           {QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("Serial"),
            QVariant::fromValue(QDBusVariant(QString::fromLatin1(serial)))});
    }
    return path;
  };
  // Supplies the machine itself, so it must be absent from the peripherals compared below.
  peripheral("BAT0", "Laptop Battery", 55, 2, nullptr, {{QStringLiteral("PowerSupply"), QVariant(true)}});
  const QString receiverMouse = peripheral("hidpp_battery_0", "MX Anywhere 3", 38, 5, "4082-1c-9d", {});
  const QString controller = peripheral("ps_controller_battery_0", "Wireless Controller", 70, 12, nullptr,
                                        {{QStringLiteral("State"), QVariant(1u)}});
  // This device gets no serial, so its native path has to serve as the id: the expected id is this
  // very string behind "upower:".
  call(kUpower, controller, kMock, "AddProperty",
       {QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("NativePath"),
        QVariant::fromValue(QDBusVariant(QStringLiteral("ps-controller-battery-a0:5a:5c:00:11:22")))});
  // The serial is the Bluetooth mouse's address in lower case, while BlueZ has it in upper case,
  // so the match must not depend on case.
  peripheral("bluez_mouse", "MX Master", 90, 5, "f4:d4:88:63:0c:12", {});

  // The source takes its time from this loop, which makes the updatedAt values exact.
  ManualLoop loop(800000000);
  source_ = std::make_unique<BluezUpowerSource>(*bus_, &loop);
  int peripheralChanges = 0;
  source_->observePeripherals([&] { ++peripheralChanges; });
  source_->start();
  ASSERT_TRUE(spinUntil([&] { return !source_->isLoading(); }));

  using Shown = std::vector<std::tuple<std::string, std::string, std::int64_t, bool>>;  // id, name, level, charging
  const auto shown = [&] {
    Shown devices;
    for (const DesktopDevice& device : source_->unmatchedPeripherals()) {
      devices.emplace_back(device.id, device.name, device.level.value_or(-1), device.isCharging);
    }
    // Sorted by id, so the comparison does not depend on the order in which the source holds the
    // devices.
    std::sort(devices.begin(), devices.end());
    return devices;
  };
  EXPECT_TRUE(spinUntil([&] {
    return shown() == Shown{{"upower:4082-1c-9d", "MX Anywhere 3", 38, false},
                            {"upower:ps-controller-battery-a0:5a:5c:00:11:22", "Wireless Controller", 70, true}};
  })) << [&] {
    // gtest evaluates the streamed message only when the expectation fails, so this lists what was
    // held after the wait.
    std::string all;
    for (const auto& [id, name, level, charging] : shown()) all += id + " " + name + " " + std::to_string(level) + (charging ? " charging; " : "; ");
    return all;
  }();
  for (const DesktopDevice& device : source_->unmatchedPeripherals()) {
    // Types 5 and 12 given above must come out as mouse and game controller.
    EXPECT_EQ(device.kind, device.name == "MX Anywhere 3" ? DesktopDevice::Kind::mouse
                                                          : DesktopDevice::Kind::gameController);
    EXPECT_EQ(device.updatedAt, 800000000);
  }
  const auto accessories = source_->current();
  ASSERT_TRUE(accessories);
  EXPECT_EQ(accessories->devices.size(), 1u) << "the Bluetooth mouse stays the one accessory";

  const int before = peripheralChanges;
  // Time moves before the level does, so the new date differs from the first one: 800000000 + 60.
  loop.advance(60);
  call(kUpower, "/org/freedesktop/UPower", kMock, "SetDeviceProperties",
       {QVariant::fromValue(QDBusObjectPath(receiverMouse)), QVariantMap{{QStringLiteral("Percentage"), QVariant(20.0)}}});
  // Sorted by id, the mouse's serial comes first.
  EXPECT_TRUE(spinUntil([&] { return peripheralChanges > before && std::get<2>(shown().front()) == 20; }));
  EXPECT_EQ(source_->unmatchedPeripherals().front().updatedAt, 800000060) << "dated when the level moved";
}

}  // namespace
}  // namespace voltaro
