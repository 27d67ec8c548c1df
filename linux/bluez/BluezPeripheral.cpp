#include "linux/bluez/BluezPeripheral.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>

#include "hub/Crypto.h"

namespace voltaro {

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ObjectMap = QMap<QDBusObjectPath, InterfaceMap>;

const QString kBluez = QStringLiteral("org.bluez");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kGattManager = QStringLiteral("org.bluez.GattManager1");
const QString kAdvertisingManager = QStringLiteral("org.bluez.LEAdvertisingManager1");
const QString kService = QStringLiteral("org.bluez.GattService1");
const QString kCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");
const QString kAdvertisement = QStringLiteral("org.bluez.LEAdvertisement1");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");

void registerTypes() {
  static const bool once = [] {
    qDBusRegisterMetaType<InterfaceMap>();
    qDBusRegisterMetaType<ObjectMap>();
    return true;
  }();
  (void)once;
}

QString uuidString(const Uuid& uuid) { return QString::fromStdString(uuidText(uuid)).toLower(); }

QVariantMap optionsOf(const QVariant& argument) {
  if (argument.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(argument.value<QDBusArgument>());
  return argument.toMap();
}

QString pathOption(const QVariantMap& options, const QString& key) {
  return options.value(key).value<QDBusObjectPath>().path();
}

std::size_t offsetOption(const QVariantMap& options) {
  return options.contains(QStringLiteral("offset")) ? options.value(QStringLiteral("offset")).toUInt() : 0;
}

bool isAccessDenied(const QDBusMessage& reply) {
  return reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
}

}  // namespace

namespace bluez {

AttError attErrorFor(AttResult result) {
  switch (result) {
    case AttResult::success:
      break;
    case AttResult::invalidOffset:
      return {QStringLiteral("org.bluez.Error.InvalidOffset"), QStringLiteral("Invalid offset")};
    case AttResult::requestNotSupported:
      return {QStringLiteral("org.bluez.Error.NotSupported"), QStringLiteral("Request not supported")};
    case AttResult::writeNotPermitted:
    case AttResult::attributeNotFound:
      return {QStringLiteral("org.bluez.Error.NotPermitted"), QStringLiteral("Not permitted")};
  }
  return {QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("0x%1").arg(static_cast<int>(result), 2, 16,
                                                                              QLatin1Char('0'))};
}

// The exported tree. Qt may hand calls over on its own D-Bus thread, so each
// one is queued to the peripheral's (main) thread and answered from there.
class ApplicationObject final : public QDBusVirtualObject {
 public:
  explicit ApplicationObject(BluezPeripheral& owner) : owner_(&owner) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    message.setDelayedReply(true);
    QPointer<BluezPeripheral> owner = owner_;
    QMetaObject::invokeMethod(
        owner_, [owner, message] { if (owner) owner->handleCall(message); }, Qt::QueuedConnection);
    return true;
  }

 private:
  BluezPeripheral* owner_;  // non-owned; owns this
};

}  // namespace bluez

BluezPeripheral::BluezPeripheral(QDBusConnection bus, PeripheralDelegate& delegate)
    : bus_(std::move(bus)), delegate_(&delegate) {
  registerTypes();
  static int instances = 0;
  root_ = QStringLiteral("/org/voltaro/hub%1").arg(++instances);
  object_ = std::make_unique<bluez::ApplicationObject>(*this);
  if (!bus_.registerVirtualObject(root_, object_.get(), QDBusConnection::SubPath)) {
    log_.error("Couldn't export the service: %{public}s", bus_.lastError().message().toStdString());
  }
  watcher_ = new QDBusServiceWatcher(kBluez, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            bluetoothdLeft();
            if (!owner.isEmpty()) lookUp();
          });
  bus_.connect(kBluez, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(onPropertiesChanged(QDBusMessage)));
  bus_.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(onInterfacesAdded(QDBusMessage)));
  bus_.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(onInterfacesRemoved(QDBusMessage)));
  lookUp();
}

BluezPeripheral::~BluezPeripheral() {
  delegate_ = nullptr;
  if (!adapter_.isEmpty() && advertisementRegistered_) {
    callBluez(kAdvertisingManager, QStringLiteral("UnregisterAdvertisement"),
              {QVariant::fromValue(QDBusObjectPath(root_ + QStringLiteral("/advertisement")))});
  }
  if (!adapter_.isEmpty() && registered_) {
    callBluez(kGattManager, QStringLiteral("UnregisterApplication"), {QVariant::fromValue(QDBusObjectPath(root_))});
  }
  bus_.unregisterObject(root_, QDBusConnection::UnregisterTree);
}

void BluezPeripheral::watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done) {
  auto* watcher = new QDBusPendingCallWatcher(call, this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    if (done) done(watcher->reply());
  });
}

void BluezPeripheral::callBluez(const QString& interface, const QString& method, const QList<QVariant>& arguments,
                                std::function<void(const QDBusMessage&)> done) {
  QDBusMessage call = QDBusMessage::createMethodCall(kBluez, adapter_, interface, method);
  call.setArguments(arguments);
  if (!done) {
    call.setAutoStartService(false);
    bus_.call(call, QDBus::NoBlock);
    return;
  }
  const std::uint64_t generation = generation_;
  watch(bus_.asyncCall(call), [this, generation, done = std::move(done)](const QDBusMessage& reply) {
    if (generation == generation_) done(reply);
  });
}

// Everything about bluetoothd is asked again: at start and whenever it
// reappears or an adapter is added.
void BluezPeripheral::lookUp() {
  QDBusMessage call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager,
                                                     QStringLiteral("GetManagedObjects"));
  const std::uint64_t generation = generation_;
  watch(bus_.asyncCall(call), [this, generation](const QDBusMessage& reply) {
    if (generation != generation_) return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
      if (isAccessDenied(reply)) {
        setState(PeripheralState::unauthorized);
      } else {
        log_.info("bluetoothd isn't answering: %{public}s", reply.errorMessage().toStdString());
        setState(PeripheralState::resetting);
      }
      return;
    }
    const auto objects = qdbus_cast<ObjectMap>(reply.arguments().value(0).value<QDBusArgument>());
    adapter_.clear();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      if (it.value().contains(kAdapter)) {
        adapter_ = it.key().path();
        break;
      }
    }
    if (adapter_.isEmpty()) {
      setState(PeripheralState::unsupported);
      return;
    }
    for (auto it = objects.begin(); it != objects.end(); ++it) {
      if (it.value().contains(kDevice)) deviceChanged(it.key().path(), it.value().value(kDevice));
    }
    const bool powered = objects.value(QDBusObjectPath(adapter_)).value(kAdapter).value(QStringLiteral("Powered")).toBool();
    setState(powered ? PeripheralState::poweredOn : PeripheralState::poweredOff);
  });
}

void BluezPeripheral::bluetoothdLeft() {
  ++generation_;
  registered_ = false;
  advertisementRegistered_ = false;
  advertising_ = false;
  adapter_.clear();
  pending_.clear();
  setState(PeripheralState::resetting);
  dropCentrals([](const Central&) { return true; });  // after the reset the state change brings
}

void BluezPeripheral::setState(PeripheralState state) {
  if (state == state_) return;
  state_ = state;
  if (state != PeripheralState::poweredOn) {
    // Centrals go with the radio; the hub forgets its subscribers on any state change.
    advertising_ = false;
    pending_.clear();
    forgetCentrals();
  }
  log_.info("Bluetooth state %{public}d", static_cast<int>(state));
  if (delegate_) delegate_->peripheralDidUpdateState(state);
}

void BluezPeripheral::forgetCentrals() {
  for (auto& [path, central] : centrals_) central.subscribed = false;
  dropCentrals([](const Central& central) { return !central.connected; });
}

// Centrals leave the map only through here: their identifiers are never
// issued again, so the delegate may forget them.
void BluezPeripheral::dropCentrals(const std::function<bool(const Central&)>& isGone) {
  std::vector<CentralId> gone;
  std::erase_if(centrals_, [&](const auto& entry) {
    if (!isGone(entry.second)) return false;
    gone.push_back(entry.second.id);
    return true;
  });
  for (const CentralId& central : gone) {
    if (delegate_) delegate_->peripheralCentralDidDisconnect(central);
  }
}

BluezPeripheral::Central& BluezPeripheral::centralFor(const QString& devicePath) {
  auto [it, added] = centrals_.try_emplace(devicePath);
  if (added) crypto::randomBytes(it->second.id);
  return it->second;
}

void BluezPeripheral::deviceChanged(const QString& path, const QVariantMap& properties) {
  if (adapter_.isEmpty() || !path.startsWith(adapter_ + QLatin1Char('/'))) return;
  const bool known = centrals_.contains(path);
  const auto connected = properties.find(QStringLiteral("Connected"));
  const auto resolved = properties.find(QStringLiteral("ServicesResolved"));
  if (!known && (connected == properties.end() || !connected->toBool())) return;
  Central& central = centralFor(path);
  if (connected != properties.end()) central.connected = connected->toBool();
  if (resolved != properties.end()) central.resolved = resolved->toBool();
  updateSubscriptions();
}

void BluezPeripheral::deviceRemoved(const QString& path) {
  const auto found = centrals_.find(path);
  if (found == centrals_.end()) return;
  found->second.connected = false;
  found->second.resolved = false;
  updateSubscriptions();
}

// A connected central with resolved services counts as subscribed to the
// notifying characteristic while the service is registered.
void BluezPeripheral::updateSubscriptions() {
  const auto characteristic = notifyingCharacteristic();
  const bool serving = state_ == PeripheralState::poweredOn && registered_ && characteristic;
  std::vector<CentralId> subscribed;
  std::vector<CentralId> unsubscribed;
  for (auto& [path, central] : centrals_) {
    const bool wanted = serving && central.connected && central.resolved;
    if (wanted && !central.subscribed) subscribed.push_back(central.id);
    if (!wanted && central.subscribed) unsubscribed.push_back(central.id);
    central.subscribed = wanted;
  }
  for (const CentralId& central : unsubscribed) {
    log_.info("A central left");
    if (delegate_) delegate_->peripheralCentralDidUnsubscribe(central, *characteristic);
  }
  dropCentrals([](const Central& central) { return !central.connected && !central.subscribed; });
  for (const CentralId& central : subscribed) {
    log_.info("A central arrived");
    if (delegate_) delegate_->peripheralCentralDidSubscribe(central, *characteristic);
  }
}

std::optional<Uuid> BluezPeripheral::notifyingCharacteristic() const {
  if (!service_) return std::nullopt;
  for (const auto& characteristic : service_->characteristics) {
    if ((characteristic.properties & kPropertyNotify) != 0) return characteristic.uuid;
  }
  return std::nullopt;
}

void BluezPeripheral::onPropertiesChanged(const QDBusMessage& message) {
  const QString interface = message.arguments().value(0).toString();
  const QVariantMap changed = optionsOf(message.arguments().value(1));
  if (interface == kAdapter && message.path() == adapter_ && changed.contains(QStringLiteral("Powered"))) {
    setState(changed.value(QStringLiteral("Powered")).toBool() ? PeripheralState::poweredOn
                                                                : PeripheralState::poweredOff);
    // Devices that were connected before the radio went off are gone.
    if (state_ == PeripheralState::poweredOn) updateSubscriptions();
  } else if (interface == kDevice) {
    deviceChanged(message.path(), changed);
  }
}

void BluezPeripheral::onInterfacesAdded(const QDBusMessage& message) {
  const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
  const auto interfaces = qdbus_cast<InterfaceMap>(message.arguments().value(1).value<QDBusArgument>());
  if (interfaces.contains(kAdapter) && adapter_.isEmpty()) {
    ++generation_;
    lookUp();
  } else if (interfaces.contains(kDevice)) {
    deviceChanged(path, interfaces.value(kDevice));
  }
}

void BluezPeripheral::onInterfacesRemoved(const QDBusMessage& message) {
  const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
  const QStringList interfaces = message.arguments().value(1).toStringList();
  if (interfaces.contains(kAdapter) && path == adapter_) {
    ++generation_;
    registered_ = false;
    advertisementRegistered_ = false;
    adapter_.clear();
    setState(PeripheralState::unsupported);
    dropCentrals([](const Central&) { return true; });
  } else if (interfaces.contains(kDevice)) {
    deviceRemoved(path);
  }
}

void BluezPeripheral::removeAllServices() {
  if (registered_ && !adapter_.isEmpty()) {
    callBluez(kGattManager, QStringLiteral("UnregisterApplication"), {QVariant::fromValue(QDBusObjectPath(root_))});
  }
  registered_ = false;
  service_.reset();
  for (auto& [path, central] : centrals_) central.subscribed = false;  // their service is gone
}

void BluezPeripheral::addService(const ServiceDefinition& service) {
  service_ = service;
  if (state_ != PeripheralState::poweredOn || adapter_.isEmpty()) {
    QTimer::singleShot(0, this, [this] {
      if (delegate_) delegate_->peripheralDidAddService(std::string("Bluetooth isn't on"));
    });
    return;
  }
  callBluez(kGattManager, QStringLiteral("RegisterApplication"),
            {QVariant::fromValue(QDBusObjectPath(root_)), QVariantMap()}, [this](const QDBusMessage& reply) {
              if (reply.type() != QDBusMessage::ReplyMessage) {
                if (delegate_) delegate_->peripheralDidAddService(reply.errorMessage().toStdString());
                return;
              }
              registered_ = true;
              if (delegate_) delegate_->peripheralDidAddService(std::nullopt);
              updateSubscriptions();
            });
}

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

void BluezPeripheral::respondToRead(RequestId request, AttResult result, const std::vector<std::uint8_t>& value) {
  const auto found = pending_.find(request);
  if (found == pending_.end()) return;
  const QDBusMessage call = found->second;
  pending_.erase(found);
  if (result == AttResult::success) {
    const QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    bus_.send(call.createReply(QVariant(bytes)));
  } else {
    const auto error = bluez::attErrorFor(result);
    bus_.send(call.createErrorReply(error.name, error.message));
  }
}

void BluezPeripheral::respondToWrite(RequestId firstRequest, AttResult result) {
  const auto found = pending_.find(firstRequest);
  if (found == pending_.end()) return;
  const QDBusMessage call = found->second;
  pending_.erase(found);
  if (result == AttResult::success) {
    bus_.send(call.createReply());
  } else {
    const auto error = bluez::attErrorFor(result);
    bus_.send(call.createErrorReply(error.name, error.message));
  }
}

bool BluezPeripheral::updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) {
  if (!service_ || !registered_) return true;  // nobody to tell
  for (std::size_t i = 0; i < service_->characteristics.size(); ++i) {
    if (service_->characteristics[i].uuid != characteristic) continue;
    QDBusMessage signal = QDBusMessage::createSignal(characteristicPath(i), kProperties,
                                                     QStringLiteral("PropertiesChanged"));
    const QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    signal << kCharacteristic << QVariantMap{{QStringLiteral("Value"), bytes}} << QStringList();
    bus_.send(signal);
  }
  return true;
}

QString BluezPeripheral::characteristicPath(std::size_t index) const {
  return root_ + QStringLiteral("/service0/char%1").arg(index);
}

std::optional<std::size_t> BluezPeripheral::characteristicAt(const QString& path) const {
  if (!service_) return std::nullopt;
  for (std::size_t i = 0; i < service_->characteristics.size(); ++i) {
    if (characteristicPath(i) == path) return i;
  }
  return std::nullopt;
}

QVariantMap BluezPeripheral::properties(const QString& path, const QString& interface) const {
  if (path == root_ + QStringLiteral("/advertisement") && interface == kAdvertisement) {
    QStringList uuids;
    for (const Uuid& uuid : advertised_) uuids << uuidString(uuid);
    return {{QStringLiteral("Type"), QStringLiteral("peripheral")}, {QStringLiteral("ServiceUUIDs"), uuids}};
  }
  if (!service_) return {};
  if (path == root_ + QStringLiteral("/service0") && interface == kService) {
    return {{QStringLiteral("UUID"), uuidString(service_->uuid)}, {QStringLiteral("Primary"), service_->isPrimary}};
  }
  const auto index = characteristicAt(path);
  if (!index || interface != kCharacteristic) return {};
  const CharacteristicDefinition& characteristic = service_->characteristics[*index];
  QStringList flags;
  if ((characteristic.properties & kPropertyRead) != 0) flags << QStringLiteral("read");
  if ((characteristic.properties & kPropertyWrite) != 0) flags << QStringLiteral("write");
  if ((characteristic.properties & kPropertyNotify) != 0) flags << QStringLiteral("notify");
  return {{QStringLiteral("UUID"), uuidString(characteristic.uuid)},
          {QStringLiteral("Service"), QVariant::fromValue(QDBusObjectPath(root_ + QStringLiteral("/service0")))},
          {QStringLiteral("Flags"), flags}};
}

void BluezPeripheral::handleCall(const QDBusMessage& message) {
  const QString path = message.path();
  const QString interface = message.interface();
  const QString member = message.member();
  const auto arguments = message.arguments();
  if (interface == kObjectManager && member == QStringLiteral("GetManagedObjects") && path == root_) {
    ObjectMap objects;
    if (service_) {
      const QString servicePath = root_ + QStringLiteral("/service0");
      objects[QDBusObjectPath(servicePath)][kService] = properties(servicePath, kService);
      for (std::size_t i = 0; i < service_->characteristics.size(); ++i) {
        objects[QDBusObjectPath(characteristicPath(i))][kCharacteristic] =
            properties(characteristicPath(i), kCharacteristic);
      }
    }
    bus_.send(message.createReply(QVariant::fromValue(objects)));
    return;
  }
  if (interface == kProperties && member == QStringLiteral("GetAll")) {
    bus_.send(message.createReply(properties(path, arguments.value(0).toString())));
    return;
  }
  if (interface == kProperties && member == QStringLiteral("Get")) {
    const QVariantMap all = properties(path, arguments.value(0).toString());
    const QString name = arguments.value(1).toString();
    if (all.contains(name)) {
      bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
    } else {
      bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), name));
    }
    return;
  }
  if (interface == kAdvertisement && member == QStringLiteral("Release")) {
    log_.info("bluetoothd dropped the advertisement");
    advertising_ = false;
    advertisementRegistered_ = false;
    bus_.send(message.createReply());
    return;
  }
  const auto index = characteristicAt(path);
  if (interface == kCharacteristic && index && registered_) {
    if (member == QStringLiteral("ReadValue")) {
      answerRead(message, optionsOf(arguments.value(0)), *index);
      return;
    }
    if (member == QStringLiteral("WriteValue")) {
      answerWrite(message, arguments.value(0).toByteArray(), optionsOf(arguments.value(1)), *index);
      return;
    }
    if (member == QStringLiteral("StartNotify") || member == QStringLiteral("StopNotify")) {
      bus_.send(message.createReply());  // subscriptions come from the devices
      return;
    }
  }
  bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
}

void BluezPeripheral::answerRead(const QDBusMessage& message, const QVariantMap& options, std::size_t index) {
  const RequestId id = nextRequest_++;
  pending_[id] = message;
  const ReadRequest request{id, centralFor(pathOption(options, QStringLiteral("device"))).id,
                            service_->characteristics[index].uuid, offsetOption(options)};
  if (delegate_) {
    delegate_->peripheralDidReceiveRead(request);
  } else {
    respondToRead(id, AttResult::attributeNotFound, {});
  }
}

void BluezPeripheral::answerWrite(const QDBusMessage& message, const QByteArray& value, const QVariantMap& options,
                                  std::size_t index) {
  const RequestId id = nextRequest_++;
  pending_[id] = message;
  const WriteRequest request{id, centralFor(pathOption(options, QStringLiteral("device"))).id,
                             service_->characteristics[index].uuid, offsetOption(options),
                             std::vector<std::uint8_t>(value.begin(), value.end())};
  if (delegate_) {
    delegate_->peripheralDidReceiveWrites({request});
  } else {
    respondToWrite(id, AttResult::writeNotPermitted);
  }
}

bool bluezHasAdapter(const QDBusConnection& bus) {
  registerTypes();
  if (!bus.isConnected()) return false;
  const QDBusMessage call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager,
                                                           QStringLiteral("GetManagedObjects"));
  const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage) return false;
  const auto objects = qdbus_cast<ObjectMap>(reply.arguments().value(0).value<QDBusArgument>());
  for (const auto& interfaces : objects) {
    if (interfaces.contains(kAdapter)) return true;
  }
  return false;
}

}  // namespace voltaro
