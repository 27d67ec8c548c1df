/*
 * Gives each test a message bus of its own with a scripted settings portal on it, so that no test
 * touches the desktop's real settings. SetUp starts the bus daemon, reads the address it prints,
 * connects bus_ to it and hands the same address to the mock. Tests then use bus_ to tell the mock
 * what to answer and which signals to send, and wait for the effect with waitFor. The helpers need
 * a finished SetUp, since bus_ is null before it.
 */
#pragma once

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
#include <string>
#include "tests/support/PrivateSessionBus.h"

namespace voltaro::testing {

// A private bus with a mock settings portal (python3-dbusmock) on it.
class MockPortalTest : public ::testing::Test {
 protected:
  // The limit for each single wait, not for a whole test.
  static constexpr int kWaitMilliseconds = 10000;

  void SetUp() override {
    static int argc = 1;
    static char name[] = "linux_desktop_tests";
    static char* argv[] = {name, nullptr};
    // Made only if the process has no application yet, and then it goes away with this fixture.
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc, argv);

    // The daemon prints its address on standard output, where it is read below. Without forking it
    // stays our child process, so TearDown can end it.
    daemon_.start("dbus-daemon", {kPrivateSessionBusArgument, "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(kWaitMilliseconds));
    ASSERT_TRUE(daemon_.waitForReadyRead(kWaitMilliseconds));
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "portal-test"));
    ASSERT_TRUE(bus_->isConnected());

    // The mock finds its bus through this variable. It is set in a copy, so the test's own
    // environment stays as it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    mock_.setProcessEnvironment(environment);
    // The system's Python holds python3-dbusmock; a python3 earlier on PATH may not.
    const QString python = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    mock_.start(python, {"-m", "dbusmock", "--session", "org.freedesktop.portal.Desktop",
                            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings"});
    // A started process isn't enough: calls would fail until the mock owns the portal's name.
    ASSERT_TRUE(waitFor([&] { return bus_->interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value(); }));
  }

  void TearDown() override {
    // The mock goes before the bus it is connected to. A process that doesn't end in time is
    // killed.
    for (QProcess* process : {&mock_, &daemon_}) {
      process->terminate();
      if (!process->waitForFinished(kWaitMilliseconds)) process->kill();
    }
    bus_.reset();
    // The name is the same in each test, and QtDBus would hand the next one this old connection if
    // it stayed registered.
    QDBusConnection::disconnectFromBus("portal-test");
  }

  // The mock's method answers with the Python expression `code`, given args.
  void addMethod(const char* method, const char* code) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.DBus.Mock", "AddMethod");
    // The signatures are fixed: the method takes two strings and returns a variant.
    call << QString("org.freedesktop.portal.Settings") << QString(method) << QString("ss") << QString("v")
         << QString(code);
    const QDBusMessage reply = bus_->call(call);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  }

  void emitSettingChanged(const char* nameSpace, const char* key, const QVariant& value) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.DBus.Mock", "EmitSignal");
    call << QString("org.freedesktop.portal.Settings") << QString("SettingChanged") << QString("ssv")
         << QVariantList{QString(nameSpace), QString(key), value};
    const QDBusMessage reply = bus_->call(call);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  }

  // Runs Qt's events between checks so that replies and signals can arrive. The short sleep keeps
  // the loop from spinning when there are none.
  bool waitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kWaitMilliseconds);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    return true;
  }

  std::unique_ptr<QCoreApplication> app_;
  QProcess daemon_;
  QProcess mock_;
  std::unique_ptr<QDBusConnection> bus_;
};

// Code for addMethod that makes the mock answer with a D-Bus error instead of a value.
inline constexpr const char* kPortalNotFound =
    "raise dbus.exceptions.DBusException('no such key', name='org.freedesktop.portal.Error.NotFound')";

}  // namespace voltaro::testing
