// The peripheral's LE advertisement: registered with the adapter's
// LEAdvertisingManager1 while the hub advertises.
#include <QDBusObjectPath>
#include <QTimer>

#include "linux/bluez/BluezDBusHelpers.h"
#include "linux/bluez/BluezPeripheral.h"

namespace voltaro {

using namespace bluez::detail;

void BluezPeripheral::startAdvertising(const std::vector<Uuid>& serviceUUIDs) {
  stopAdvertising();
  advertised_ = serviceUUIDs;
  if (state_ != PeripheralState::poweredOn || adapter_.isEmpty()) {
    QTimer::singleShot(0, this, [this] {
      if (delegate_) delegate_->peripheralDidStartAdvertising(std::string("Bluetooth isn't on"));
    });
    return;
  }
  advertising_ = true;
  const QDBusObjectPath path(root_ + QStringLiteral("/advertisement"));
  callBluez(kAdvertisingManager, QStringLiteral("RegisterAdvertisement"), {QVariant::fromValue(path), QVariantMap()},
            [this, path, advertised = advertised_](const QDBusMessage& reply) {
              const bool ok = reply.type() == QDBusMessage::ReplyMessage;
              if (!advertising_ || advertised != advertised_) {  // stopped or replaced meanwhile
                if (ok) callBluez(kAdvertisingManager, QStringLiteral("UnregisterAdvertisement"), {QVariant::fromValue(path)});
                return;
              }
              advertising_ = ok;
              advertisementRegistered_ = ok;
              if (delegate_) {
                delegate_->peripheralDidStartAdvertising(ok ? std::nullopt
                                                            : std::optional(reply.errorMessage().toStdString()));
              }
            });
}

void BluezPeripheral::stopAdvertising() {
  if (advertisementRegistered_ && !adapter_.isEmpty()) {
    callBluez(kAdvertisingManager, QStringLiteral("UnregisterAdvertisement"),
              {QVariant::fromValue(QDBusObjectPath(root_ + QStringLiteral("/advertisement")))});
  }
  advertisementRegistered_ = false;
  advertising_ = false;
}

}  // namespace voltaro
