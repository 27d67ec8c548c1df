// The peripheral's LE advertisement: registered with the adapter's
// LEAdvertisingManager1 while the hub advertises and the service is
// registered, and again after an error or a release.
#include <QDBusObjectPath>
#include <QTimer>

#include "linux/bluez/BluezDBusHelpers.h"
#include "linux/bluez/BluezPeripheral.h"

namespace voltaro {

using namespace bluez::detail;

void BluezPeripheral::startAdvertising(const std::vector<Uuid>& serviceUUIDs) {
  stopAdvertising();
  advertised_ = serviceUUIDs;
  const char* refusal = state_ != PeripheralState::poweredOn || adapter_.isEmpty() ? "Bluetooth isn't on"
                        : !registered_ ? "the service isn't registered with bluetoothd"
                                       : nullptr;
  if (refusal) {
    QTimer::singleShot(0, this, [this, refusal] {
      if (delegate_) delegate_->peripheralDidStartAdvertising(std::string(refusal));
    });
    return;
  }
  advertising_ = true;
  registerAdvertisement();
}

// The delegate hears how the first attempt went; retries are quiet but for
// a line when one succeeds.
void BluezPeripheral::registerAdvertisement() {
  if (!advertising_ || advertisementRegistered_ || !registered_) return;
  const QDBusObjectPath path(root_ + QStringLiteral("/advertisement"));
  const bool isFirst = advertisementRetry_.task == 0 && !advertisementRetry_.hasReportedError;
  callBluez(kAdvertisingManager, QStringLiteral("RegisterAdvertisement"), {QVariant::fromValue(path), QVariantMap()},
            [this, path, isFirst, serial = advertisementSerial_](const QDBusMessage& reply) {
              const bool ok = reply.type() == QDBusMessage::ReplyMessage;
              if (serial != advertisementSerial_ || !advertising_) {  // stopped or replaced meanwhile
                if (ok) callBluez(kAdvertisingManager, QStringLiteral("UnregisterAdvertisement"), {QVariant::fromValue(path)});
                return;
              }
              if (!ok) {
                if (!advertisementRetry_.hasReportedError && delegate_) {
                  delegate_->peripheralDidStartAdvertising(reply.errorMessage().toStdString());
                }
                advertisementRetry_.hasReportedError = true;
                retryLater(advertisementRetry_, [this] { registerAdvertisement(); });
                return;
              }
              advertisementRegistered_ = true;
              advertisementRegisteredAt_ = loop_.now();
              if (isFirst) {
                if (delegate_) delegate_->peripheralDidStartAdvertising(std::nullopt);
              } else {
                log_.info("Advertising again");
              }
            });
}

// bluetoothd let go of the advertisement (a controller reset, say): it goes
// back after the shortest wait, unless releases come quicker than the
// longest wait, which then grows as after errors.
void BluezPeripheral::advertisementReleased() {
  log_.info("bluetoothd dropped the advertisement");
  const bool heldLong = loop_.now() - advertisementRegisteredAt_ >= kLongestRetrySeconds;
  advertisementRegistered_ = false;
  if (!advertising_) return;
  if (heldLong) stopRetrying(advertisementRetry_);
  advertisementRetry_.hasReportedError = true;  // quiet from here, but for success
  retryLater(advertisementRetry_, [this] { registerAdvertisement(); });
}

void BluezPeripheral::stopAdvertising() {
  if (advertisementRegistered_ && !adapter_.isEmpty()) {
    callBluez(kAdvertisingManager, QStringLiteral("UnregisterAdvertisement"),
              {QVariant::fromValue(QDBusObjectPath(root_ + QStringLiteral("/advertisement")))});
  }
  ++advertisementSerial_;
  stopRetrying(advertisementRetry_);
  advertisementRegistered_ = false;
  advertising_ = false;
}

}  // namespace voltaro
