/*
 * Turns logind's sleep signal into a wake callback: subscribe() stores the callback and connects
 * the slot, which ignores the true sent before sleeping.
 */
#include "linux/coordinator/LogindWakeSource.h"

#include <QDBusConnection>

namespace voltaro {

bool LogindWakeSource::subscribe(std::function<void()> onWake) {
  onWake_ = std::move(onWake);
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    log_.info("No system bus: wakes from sleep go unnoticed until the next heartbeat");
    return false;
  }
  // Connected by its text signature, so renaming the slot or changing its parameter breaks this
  // only at run time.
  return bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool)));
}

void LogindWakeSource::prepareForSleep(bool starting) {
  if (!starting && onWake_) onWake_();
}

}  // namespace voltaro
