/*
 * Checks how an animation switch and an animation duration factor become one reduce-motion answer,
 * and how that answer is read and followed over D-Bus. The first two tests call the pure functions
 * directly. The others start a private bus daemon and a mock portal process, script the mock's
 * replies, build a PortalReduceMotion on that bus and run the event loop until the expected answer
 * appears. A reply has to be scripted before the object is built or refreshed, because that is
 * when it reads the settings.
 */
#include "linux/menubar/PortalReduceMotion.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>
#include <memory>

namespace voltaro {
namespace {

// Each pass puts the previous result inside one more QDBusVariant: 0 returns the value as it is, 2
// gives a variant within a variant.
QVariant wrapped(const QVariant& value, int times) {
  QVariant result = value;
  for (int i = 0; i < times; ++i) result = QVariant::fromValue(QDBusVariant(result));
  return result;
}

TEST(PortalReduceMotionTest, EitherDesktopSettingTurnsItOn) {
  struct Case {
    std::optional<bool> enableAnimations;
    std::optional<double> factor;
    bool reduces;
  };
  // Only a factor of exactly 0 counts as off: 0.25 shortens animations but keeps them. One setting
  // is enough, so {true, 0.0} still reduces motion, and with neither set motion stays on.
  const Case cases[] = {{std::nullopt, std::nullopt, false}, {true, std::nullopt, false}, {false, std::nullopt, true},
                        {std::nullopt, 1.0, false},          {std::nullopt, 0.0, true},   {true, 0.0, true},
                        {std::nullopt, 0.25, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(reducesMotion(c.enableAnimations, c.factor), c.reduces)
        << c.enableAnimations.value_or(2) << " " << c.factor.value_or(-1);
  }
}

TEST(PortalReduceMotionTest, ValuesAreUnwrappedFromNestedVariants) {
  for (int depth : {0, 1, 2}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(portalBool(wrapped(false, depth)), false);
    EXPECT_EQ(portalBool(wrapped(QString("true"), depth)), true);
    EXPECT_EQ(portalNumber(wrapped(0.0, depth)), 0.0);
    EXPECT_EQ(portalNumber(wrapped(QString("0.5"), depth)), 0.5);
  }
  // Neither unknown text nor a value of the wrong type is coerced: 3 is not taken as true, nor
  // true as 1.0. Such a setting reads as unset.
  EXPECT_EQ(portalBool(QVariant(QString("maybe"))), std::nullopt);
  EXPECT_EQ(portalBool(QVariant(3)), std::nullopt);
  EXPECT_EQ(portalNumber(QVariant(QString("fast"))), std::nullopt);
  EXPECT_EQ(portalNumber(QVariant(true)), std::nullopt);
  EXPECT_EQ(portalNumber(QVariant()), std::nullopt);
}

// A private bus with a mock settings portal (python3-dbusmock) on it.
class PortalReduceMotionBusTest : public ::testing::Test {
 protected:
  static constexpr int kWaitMilliseconds = 10000;

  void SetUp() override {
    // QCoreApplication keeps referring to argc and argv after its constructor returns, so they are
    // static and outlive SetUp.
    static int argc = 1;
    static char name[] = "linux_menubar_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc, argv);

    // With --nofork the daemon stays the direct child of this QProcess, so TearDown's terminate
    // reaches it. Its address comes out on standard output and is read below.
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(kWaitMilliseconds));
    ASSERT_TRUE(daemon_.waitForReadyRead(kWaitMilliseconds));
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "portal-test"));
    ASSERT_TRUE(bus_->isConnected());

    // The mock's --session option follows this variable. Without the override it would join the
    // session bus of whoever runs the tests, not the private one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    mock_.setProcessEnvironment(environment);
    // The system's Python holds python3-dbusmock; a python3 earlier on PATH may not.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    mock_.start(python, {"-m", "dbusmock", "--session", "org.freedesktop.portal.Desktop",
                            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings"});
    // A started Python process is not yet a portal. Calls can be answered only once the mock owns
    // its name on the bus.
    ASSERT_TRUE(waitFor([&] { return bus_->interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value(); }));
  }

  void TearDown() override {
    // The mock goes first, while its bus is still up. Each process gets the full wait to exit
    // before it is killed.
    for (QProcess* process : {&mock_, &daemon_}) {
      process->terminate();
      if (!process->waitForFinished(kWaitMilliseconds)) process->kill();
    }
    bus_.reset();
    // Frees the connection name, so the next test's SetUp can open "portal-test" on its own
    // daemon's new address.
    QDBusConnection::disconnectFromBus("portal-test");
  }

  // The mock's method answers with the Python expression `code`, given args.
  void addMethod(const char* method, const char* code) {
    // The mocked method takes two strings, namespace and key, so `code` sees the key as args[1]
    // and leaves its answer in `ret`. The call blocks until the mock replies, so the method is in
    // place on return; adding it again replaces the earlier answer.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.DBus.Mock", "AddMethod");
    call << QString("org.freedesktop.portal.Settings") << QString(method) << QString("ss") << QString("v")
         << QString(code);
    const QDBusMessage reply = bus_->call(call);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  }

  void emitSettingChanged(const char* nameSpace, const char* key, const QVariant& value) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.DBus.Mock", "EmitSignal");
    call << QString("org.freedesktop.portal.Settings") << QString("SettingChanged") << QString("ssv")
         << QVariantList{QString(nameSpace), QString(key), value};
    // The reply says the mock handled the request, not that the listener has seen the signal, so
    // callers wait for the effect.
    const QDBusMessage reply = bus_->call(call);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  }

  // D-Bus replies and signals are delivered while events are processed, so sleeping alone would
  // never make the condition true. The short sleep keeps the loop from spinning when no events are
  // pending.
  bool waitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kWaitMilliseconds);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    return true;
  }

  // Members are destroyed in reverse order, so the application object outlives the processes and
  // the connection.
  std::unique_ptr<QCoreApplication> app_;
  QProcess daemon_;
  QProcess mock_;
  std::unique_ptr<QDBusConnection> bus_;
};

constexpr const char* kNotFound =
    "raise dbus.exceptions.DBusException('no such key', name='org.freedesktop.portal.Error.NotFound')";

TEST_F(PortalReduceMotionBusTest, FollowsGnomeAndKdeThroughReadOne) {
  // The switch answers False while the factor's key raises an error, so one readable setting has
  // to be enough.
  addMethod("ReadOne", (std::string("if args[1] == 'enable-animations':\n  ret = dbus.Boolean(False)\nelse:\n  ") +
                        kNotFound).c_str());
  PortalReduceMotion setting(*bus_);
  int changes = 0;
  setting.onChanged = [&] { ++changes; };
  EXPECT_FALSE(setting.reducesMotion());  // nothing answered yet
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
  EXPECT_EQ(changes, 1);

  addMethod("ReadOne", "ret = dbus.Boolean(True) if args[1] == 'enable-animations' else dbus.Double(1.0)");
  setting.refresh();
  ASSERT_TRUE(waitFor([&] { return !setting.reducesMotion(); }));

  // Only the factor differs from the previous step: 0.0 turns reduction on although animations are
  // enabled.
  addMethod("ReadOne", "ret = dbus.Boolean(True) if args[1] == 'enable-animations' else dbus.Double(0.0)");
  setting.refresh();
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
}

TEST_F(PortalReduceMotionBusTest, FallsBackToTheOldReadWithItsDoubleVariant) {
  // Only Read exists on the mock, so the value can't come from ReadOne. variant_level=1 inside the
  // "v" reply makes the double variant.
  addMethod("Read", "ret = dbus.Boolean(False, variant_level=1) if args[1] == 'enable-animations' else dbus.Double(1.0, variant_level=1)");
  PortalReduceMotion setting(*bus_);
  EXPECT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
}

TEST_F(PortalReduceMotionBusTest, FollowsChangesSignalledLater) {
  addMethod("ReadOne", kNotFound);  // so no late answer can overwrite a change
  PortalReduceMotion setting(*bus_);
  int changes = 0;
  setting.onChanged = [&] { ++changes; };
  emitSettingChanged("org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.0);
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
  emitSettingChanged("org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.5);
  ASSERT_TRUE(waitFor([&] { return !setting.reducesMotion(); }));
  // Other keys leave it alone; a later GNOME change is taken.
  emitSettingChanged("org.gnome.desktop.interface", "color-scheme", QString("prefer-dark"));
  emitSettingChanged("org.gnome.desktop.interface", "enable-animations", false);
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
  // Three flips: 0.0 turns it on, 0.5 off, the switch on again. Signals from one sender arrive in
  // order, so color-scheme was already handled and added nothing.
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace voltaro
