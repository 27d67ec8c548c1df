/*
 * Sends one setting request over D-Bus without blocking and hands the first argument of the reply
 * to a callback. The public function starts with ReadOne, and the handler for the finished call
 * may run the same helper a second time with Read, so a request yields one value at most. The
 * logger is captured by reference and both names as bare pointers, so all three must outlive the
 * pending call.
 */
#include "linux/desktop/PortalSettings.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <utility>

namespace voltaro {
namespace {

void read(QDBusConnection bus, QObject* parent, const char* nameSpace, const char* key, const Logger& logger,
          std::function<void(const QVariant&)> onValue, bool oldMethod) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettingsInterface, oldMethod ? "Read" : "ReadOne");
  call << QString(nameSpace) << QString(key);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kPortalTimeoutMilliseconds), parent);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, parent,
                   [bus, parent, watcher, nameSpace, key, &logger, onValue = std::move(onValue), oldMethod] {
                     // The watcher is deleted later because this code runs inside its own signal.
                     watcher->deleteLater();
                     const QDBusMessage reply = watcher->reply();
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                       // Only the ReadOne attempt falls back. When Read is unknown too, the error
                       // goes to the log, which ends the chain after two calls.
                       if (!oldMethod && reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod") {
                         read(bus, parent, nameSpace, key, logger, onValue, true);
                       } else if (reply.errorName() != "org.freedesktop.portal.Error.NotFound") {
                         logger.error("Couldn't read %{public}s: %{public}s", key, reply.errorMessage().toStdString());
                       }
                       return;
                     }
                     if (reply.arguments().isEmpty()) return;
                     onValue(reply.arguments().first());
                   });
}

}  // namespace

void readPortalSetting(const QDBusConnection& bus, QObject* parent, const char* nameSpace, const char* key,
                       const Logger& logger, std::function<void(const QVariant&)> onValue) {
  read(bus, parent, nameSpace, key, logger, std::move(onValue), false);
}

}  // namespace voltaro
