#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

#include "linux/bluez/BluezPeripheral.h"

namespace voltaro::bluez {

// The exported tree. Qt may hand calls over on its own D-Bus thread, so each
// one is queued to the peripheral's (main) thread and answered from there.
class ApplicationObject final : public QDBusVirtualObject {
 public:
  explicit ApplicationObject(BluezPeripheral& owner) : owner_(&owner) {}
  QString introspect(const QString&) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override;

 private:
  BluezPeripheral* owner_;  // non-owned; owns this
};

}  // namespace voltaro::bluez
