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
// the delegate responds. bluetoothd calls StartNotify only for the first
// subscriber, so a central counts as subscribed to the notifying
// characteristic while its Device1 object is connected with resolved services.
// The manager's state follows the first adapter: none → unsupported, not
// powered → poweredOff, access denied → unauthorized, bluetoothd absent →
// resetting; when bluetoothd comes back everything is looked up again.
// All delegate calls are on the main thread.
class BluezPeripheral final : public QObject, public PeripheralManager {
  Q_OBJECT

 public:
  BluezPeripheral(QDBusConnection bus, PeripheralDelegate& delegate);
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
    bool resolved = false;
    bool subscribed = false;
  };

  void lookUp();
  void bluetoothdLeft();
  void setState(PeripheralState state);
  void forgetCentrals();
  void dropCentrals(const std::function<bool(const Central&)>& isGone);
  void deviceChanged(const QString& path, const QVariantMap& properties);
  void deviceRemoved(const QString& path);
  void updateSubscriptions();
  Central& centralFor(const QString& devicePath);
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
  PeripheralDelegate* delegate_;  // non-owned; none after setDelegate(nullptr)
  QString root_;                  // of the exported tree
  std::unique_ptr<bluez::ApplicationObject> object_;
  QDBusServiceWatcher* watcher_ = nullptr;  // owned as a child
  PeripheralState state_ = PeripheralState::unknown;
  QString adapter_;  // object path; empty when none
  std::map<QString, Central> centrals_;
  std::optional<ServiceDefinition> service_;
  bool registered_ = false;  // the service, with bluetoothd
  std::vector<Uuid> advertised_;
  bool advertising_ = false;
  bool advertisementRegistered_ = false;
  std::uint64_t generation_ = 0;  // bumped when bluetoothd's view is forgotten
  std::map<RequestId, QDBusMessage> pending_;
  RequestId nextRequest_ = 1;
  Logger log_{"HubBluez"};
};

// Makes BluezPeripherals on one bus.
class BluezPeripheralFactory final : public PeripheralFactory {
 public:
  explicit BluezPeripheralFactory(QDBusConnection bus) : bus_(std::move(bus)) {}
  std::unique_ptr<PeripheralManager> makeManager(PeripheralDelegate& delegate) override {
    return std::make_unique<BluezPeripheral>(bus_, delegate);
  }

 private:
  QDBusConnection bus_;
};

// Whether bluetoothd on `bus` has an adapter now; asks synchronously, for
// start-up only.
bool bluezHasAdapter(const QDBusConnection& bus);

}  // namespace voltaro
