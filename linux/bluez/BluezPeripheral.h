#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/Log.h"
#include "base/MainLoop.h"
#include "hub/Peripheral.h"

class QDBusServiceWatcher;
class QDBusPendingCall;

namespace voltaro {

namespace bluez {
class ApplicationObject;

// The D-Bus error a request is answered with for a non-success result.
// bluetoothd turns it into the ATT code: NotPermitted is 0x03 for a write and
// 0x02 for a read. There is no error that becomes 0x0A (attribute not found),
// so it goes out as NotPermitted, "this value can't be read".
struct AttError {
  QString name;
  QString message;
};
AttError attErrorFor(AttResult result);
}  // namespace bluez

// The peripheral role over bluetoothd's D-Bus API on `bus` (the system bus in
// the application). The service is an exported object tree (ObjectManager,
// GattService1, GattCharacteristic1) registered with GattManager1, and the
// advertisement an exported LEAdvertisement1 of type "peripheral". Every
// ReadValue and WriteValue call is one request to the delegate, answered when
// the delegate responds. bluetoothd calls StartNotify, without saying for
// which device, on each device's enabling and StopNotify once the last one
// disabled, and any connected device (a keyboard, headphones) shows as a
// Device1. So a central counts as subscribed to the notifying characteristic
// while that characteristic is notifying, its Device1 is connected and it has
// made a request on the service (the request names its device).
// The manager's state follows one adapter, a powered one when there is one:
// none → unsupported, not powered → poweredOff, access denied → unauthorized,
// bluetoothd absent → resetting; when bluetoothd comes back, or the adapter
// goes, everything is looked up again.
// RegisterApplication and RegisterAdvertisement are tried again after an
// error, 1, 2, 4 … 60 seconds apart, and only the first error of a series
// reaches the delegate. The advertisement waits for the application: a
// service that isn't registered is never advertised. An advertisement
// bluetoothd releases is registered again a second later (longer when
// releases follow each other). isAdvertising() holds from startAdvertising
// on an application that is registered until stopAdvertising or the radio
// goes, retries included. All delegate calls are on the main thread.
class BluezPeripheral final : public QObject, public PeripheralManager {
  Q_OBJECT

 public:
  static constexpr double kFirstRetrySeconds = 1;
  static constexpr double kLongestRetrySeconds = 60;

  // `loop` outlives the peripheral.
  BluezPeripheral(QDBusConnection bus, MainLoop& loop, PeripheralDelegate& delegate);
  ~BluezPeripheral() override;
  BluezPeripheral(const BluezPeripheral&) = delete;
  BluezPeripheral& operator=(const BluezPeripheral&) = delete;

  PeripheralState state() const override { return state_; }
  void setDelegate(PeripheralDelegate* delegate) override { delegate_ = delegate; }
  void removeAllServices() override;
  void addService(const ServiceDefinition& service) override;
  void startAdvertising(const std::vector<Uuid>& serviceUUIDs) override;
  void stopAdvertising() override;
  bool isAdvertising() const override { return advertising_; }
  void respondToRead(RequestId request, AttResult result, const std::vector<std::uint8_t>& value) override;
  void respondToWrite(RequestId firstRequest, AttResult result) override;
  bool updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) override;

  // Called on the main thread for every method call on the exported tree.
  void handleCall(const QDBusMessage& message);

 private Q_SLOTS:
  void onPropertiesChanged(const QDBusMessage& message);
  void onInterfacesAdded(const QDBusMessage& message);
  void onInterfacesRemoved(const QDBusMessage& message);

 private:
  struct Central {
    CentralId id{};
    bool connected = false;
    bool hasUsedService = false;  // a read or write named it
    bool subscribed = false;
  };

  // The wait before the next attempt of one registration: 1, 2, 4 … 60 s.
  struct Retry {
    MainLoop::TaskId task = 0;
    double nextSeconds = kFirstRetrySeconds;
    bool hasReportedError = false;  // the delegate heard of this series' first error
  };

  void lookUp();
  void bluetoothdLeft();
  void stopRetrying(Retry& retry);
  void retryLater(Retry& retry, std::function<void()> attempt);
  void registerApplication();
  void registerAdvertisement();
  void advertisementReleased();
  void setState(PeripheralState state);
  void forgetCentrals();
  void dropCentrals(const std::function<bool(const Central&)>& isGone);
  void deviceChanged(const QString& path, const QVariantMap& properties);
  void deviceRemoved(const QString& path);
  void updateSubscriptions();
  Central& centralFor(const QString& devicePath);
  // The central a request names; one of the adapter's counts as connected
  // and using the service.
  CentralId requestingCentral(const QVariantMap& options);
  void notifyingChanged(std::size_t index, bool isNotifying);
  std::optional<Uuid> notifyingCharacteristic() const;
  QString characteristicPath(std::size_t index) const;
  std::optional<std::size_t> characteristicAt(const QString& path) const;
  QVariantMap properties(const QString& path, const QString& interface) const;
  void answerRead(const QDBusMessage& message, const QVariantMap& options, std::size_t index);
  void answerWrite(const QDBusMessage& message, const QByteArray& value, const QVariantMap& options,
                   std::size_t index);
  void watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done);
  void callBluez(const QString& interface, const QString& method, const QList<QVariant>& arguments,
                 std::function<void(const QDBusMessage&)> done = {});

  QDBusConnection bus_;
  MainLoop& loop_;                // non-owned
  PeripheralDelegate* delegate_;  // non-owned; none after setDelegate(nullptr)
  QString root_;                  // of the exported tree
  std::unique_ptr<bluez::ApplicationObject> object_;
  QDBusServiceWatcher* watcher_ = nullptr;  // owned as a child
  PeripheralState state_ = PeripheralState::unknown;
  QString adapter_;  // object path; empty when none
  std::map<QString, Central> centrals_;
  bool notifying_ = false;  // StartNotify on the notifying characteristic, until StopNotify
  std::optional<ServiceDefinition> service_;
  bool registered_ = false;  // the service, with bluetoothd
  std::uint64_t serviceSerial_ = 0;  // bumped by addService and removeAllServices
  Retry applicationRetry_;
  std::vector<Uuid> advertised_;
  bool advertising_ = false;  // wanted, on a registered application
  bool advertisementRegistered_ = false;
  AbsoluteTime advertisementRegisteredAt_ = 0;
  std::uint64_t advertisementSerial_ = 0;  // bumped by startAdvertising and stopAdvertising
  Retry advertisementRetry_;
  std::uint64_t generation_ = 0;  // bumped when bluetoothd's view is forgotten
  std::map<RequestId, QDBusMessage> pending_;
  RequestId nextRequest_ = 1;
  Logger log_{"HubBluez"};
  Lifetime lifetime_;
};

// Makes BluezPeripherals on one bus.
class BluezPeripheralFactory final : public PeripheralFactory {
 public:
  BluezPeripheralFactory(QDBusConnection bus, MainLoop& loop) : bus_(std::move(bus)), loop_(loop) {}
  std::unique_ptr<PeripheralManager> makeManager(PeripheralDelegate& delegate) override {
    return std::make_unique<BluezPeripheral>(bus_, loop_, delegate);
  }

 private:
  QDBusConnection bus_;
  MainLoop& loop_;  // non-owned
};

}  // namespace voltaro
