// The fake bluetoothd (fake_bluetoothd.py) on a private bus of its own, for
// one test, and a wait on Qt's events with a limit.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <functional>
#include "tests/support/PrivateSessionBus.h"

namespace voltaro::bluez_testing {

inline void runUntil(const std::function<bool()>& done, int limitMilliseconds = 5000) {
  QTimer limit;
  limit.setSingleShot(true);
  limit.start(limitMilliseconds);
  while (!done() && limit.isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// A private bus and the fake bluetoothd on it, for one test.
class FakeBluetoothd {
 public:
  FakeBluetoothd() {
    bus_.start(QStringLiteral("dbus-daemon"), {QString::fromUtf8(kPrivateSessionBusArgument), QStringLiteral("--nofork"),
                                               QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1")});
    while (bus_.waitForReadyRead(5000) && !bus_.canReadLine()) {
    }
    address = QString::fromUtf8(bus_.readLine()).trimmed();
    fake_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VOLTARO_FAKE_BLUETOOTHD), address});
    while (fake_.waitForReadyRead(10000) && !fake_.canReadLine()) {
    }
    ready = fake_.readLine().trimmed() == "ready";
  }
  ~FakeBluetoothd() {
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

// A method of the fake's test interface, waited for on Qt's events.
inline QDBusMessage callFake(QDBusConnection& bus, const QString& method, const QList<QVariant>& arguments = {}) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.voltaro.FakeBluetoothd"), QStringLiteral("/test"),
                                     QStringLiteral("org.voltaro.FakeBluetoothd"), method);
  call.setArguments(arguments);
  QDBusPendingCall pending = bus.asyncCall(call, 10000);
  runUntil([&] { return pending.isFinished(); }, 11000);
  return pending.reply();
}

}  // namespace voltaro::bluez_testing
