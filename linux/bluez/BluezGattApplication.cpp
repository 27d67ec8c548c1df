// The GATT application: the exported service tree, registered with the
// adapter's GattManager1, and the read and write requests made on it.
#include "linux/bluez/BluezGattApplication.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

#include "linux/bluez/BluezDBusHelpers.h"

namespace voltaro {

using namespace bluez::detail;

namespace {

// UUIDs go to bluetoothd in lower case, whatever case uuidText yields.
QString uuidString(const Uuid& uuid) { return QString::fromStdString(uuidText(uuid)).toLower(); }

// A request without an offset starts at 0, the beginning of the value. An offset that doesn't
// convert to a number also becomes 0.
std::size_t offsetOption(const QVariantMap& options) {
  return options.contains(QStringLiteral("offset")) ? options.value(QStringLiteral("offset")).toUInt() : 0;
}

}  // namespace

namespace bluez {

// respondToRead and respondToWrite ask for an error only after ruling out success, so the success
// case has no answer of its own: it leaves the switch and shares the general Failed error with the
// results that aren't listed.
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
  // The number is padded to two hexadecimal digits: a result with the value 14 gives the message
  // "0x0e".
  return {QStringLiteral("org.bluez.Error.Failed"), QStringLiteral("0x%1").arg(static_cast<int>(result), 2, 16,
                                                                              QLatin1Char('0'))};
}

// The XML stays empty; the tree is described by handleCall's reply to GetManagedObjects instead.
QString ApplicationObject::introspect(const QString&) const { return {}; }

// Returning true tells Qt that the call is taken, so Qt sends no error of its own. The
// delayed-reply mark goes with that: the answer is sent later, from handleCall or from the
// delegate's response.
bool ApplicationObject::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  message.setDelayedReply(true);
  // The queued call holds its own copy of the message. The QPointer is null by then if the
  // peripheral has been destroyed, and the call is dropped.
  QPointer<BluezPeripheral> owner = owner_;
  QMetaObject::invokeMethod(
      owner_, [owner, message] { if (owner) owner->handleCall(message); }, Qt::QueuedConnection);
  return true;
}

}  // namespace bluez

void BluezPeripheral::removeAllServices() {
  // Nothing is advertised for a service that is gone.
  stopAdvertising();
  // This has to come before registered_ is cleared, because the flag decides whether there is
  // anything to unregister. No reply is waited for.
  if (registered_ && !adapter_.isEmpty()) {
    callBluez(kGattManager, QStringLiteral("UnregisterApplication"), {QVariant::fromValue(QDBusObjectPath(root_))});
  }
  // A registration still under way isn't unregistered above, since registered_ is still false. The
  // new serial makes its reply handler undo it: sent under serial 3, it finds 4 and unregisters
  // the application if it succeeded.
  ++serviceSerial_;
  stopRetrying(applicationRetry_);
  registered_ = false;
  service_.reset();
  notifying_ = false;
  // The flags are cleared without unsubscribe calls to the delegate. The entries stay in the map,
  // so a connected device keeps its identifier for the next service.
  for (auto& [path, central] : centrals_) central.subscribed = false;  // their service is gone
}

// A service that is already registered has to be taken away with removeAllServices first:
// registerApplication returns at once while registered_ is true.
void BluezPeripheral::addService(const ServiceDefinition& service) {
  service_ = service;
  ++serviceSerial_;
  stopRetrying(applicationRetry_);
  if (state_ != PeripheralState::poweredOn || adapter_.isEmpty()) {
    // The zero timer lets addService return before the delegate hears of the error. The service
    // stays in service_, but the radio coming on doesn't register it; that takes another
    // addService.
    QTimer::singleShot(0, this, [this] {
      if (delegate_) delegate_->peripheralDidAddService(std::string("Bluetooth isn't on"));
    });
    return;
  }
  registerApplication();
}

// The delegate hears of the first error of a series and of the success that
// ends it; the attempts between are quiet.
void BluezPeripheral::registerApplication() {
  if (registered_ || !service_ || state_ != PeripheralState::poweredOn || adapter_.isEmpty()) return;
  const QDBusObjectPath root(root_);
  // The serial is captured as it is at sending, so the reply can tell whether it still concerns
  // the current service. callBluez drops the reply altogether if bluetoothd or the adapter went in
  // the meantime.
  callBluez(kGattManager, QStringLiteral("RegisterApplication"), {QVariant::fromValue(root), QVariantMap()},
            [this, root, serial = serviceSerial_](const QDBusMessage& reply) {
              const bool ok = reply.type() == QDBusMessage::ReplyMessage;
              if (serial != serviceSerial_) {  // removed or replaced meanwhile
                if (ok) callBluez(kGattManager, QStringLiteral("UnregisterApplication"), {QVariant::fromValue(root)});
                return;
              }
              if (!ok) {
                if (!applicationRetry_.hasReportedError && delegate_) {
                  delegate_->peripheralDidAddService(reply.errorMessage().toStdString());
                }
                applicationRetry_.hasReportedError = true;
                retryLater(applicationRetry_, [this] { registerApplication(); });
                return;
              }
              // The log line has to precede stopRetrying, which resets hasReportedError.
              if (applicationRetry_.hasReportedError) log_.info("Registered the service after retrying");
              stopRetrying(applicationRetry_);
              // Set before the delegate hears of the success, so whatever it does from the
              // callback meets a registered application. Subscriptions come last: they depend on
              // registered_, and the delegate learns of its service before it learns of
              // subscribers.
              registered_ = true;
              if (delegate_) delegate_->peripheralDidAddService(std::nullopt);
              updateSubscriptions();
            });
}

// A request that isn't pending is ignored: it was answered before, or the radio or bluetoothd went
// and pending_ was cleared. So a call gets at most one reply, and the delegate may respond late.
void BluezPeripheral::respondToRead(RequestId request, AttResult result, const std::vector<std::uint8_t>& value) {
  const auto found = pending_.find(request);
  if (found == pending_.end()) return;
  // Copied out first, because erasing the entry destroys the stored message.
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

// answerWrite hands over one request at a time, so the first request of a batch is also its only
// one, and a single reply settles it.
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

// The value goes out as a change of the characteristic's Value property, which bluetoothd passes
// on as a notification. It isn't kept: properties() has no Value, so a later read still goes to
// the delegate. The result is true on every path, so a caller never has to wait and send again.
bool BluezPeripheral::updateValue(const std::vector<std::uint8_t>& value, const Uuid& characteristic) {
  if (!service_ || !registered_) return true;  // nobody to tell
  for (std::size_t i = 0; i < service_->characteristics.size(); ++i) {
    if (service_->characteristics[i].uuid != characteristic) continue;
    QDBusMessage signal = QDBusMessage::createSignal(characteristicPath(i), kProperties,
                                                     QStringLiteral("PropertiesChanged"));
    const QByteArray bytes(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    // The arguments are the interface, the changed properties and the invalidated ones, of which
    // there are none.
    signal << kCharacteristic << QVariantMap{{QStringLiteral("Value"), bytes}} << QStringList();
    bus_.send(signal);
  }
  return true;
}

// The index is the position in the service definition, so the third characteristic ends in
// "/service0/char2". characteristicAt finds the index by building each path again and comparing,
// so both follow a change of the format made here.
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

// An unknown path or interface gives an empty map. handleCall answers GetAll with that map as it
// is, and Get with InvalidArgs because the name isn't in it.
QVariantMap BluezPeripheral::properties(const QString& path, const QString& interface) const {
  // Comes before the check for a service, since the advertisement's properties are built from
  // advertised_ alone.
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

// Each call is either answered here or put in pending_ by answerRead or answerWrite until the
// delegate responds. What no branch takes ends in UnknownMethod.
void BluezPeripheral::handleCall(const QDBusMessage& message) {
  const QString path = message.path();
  const QString interface = message.interface();
  const QString member = message.member();
  const auto arguments = message.arguments();
  // Without a service the reply is an empty map, not an error.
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
      // Get returns a D-Bus variant; without the QDBusVariant the reply would carry the bare type
      // of the value.
      bus_.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
    } else {
      bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), name));
    }
    return;
  }
  if (interface == kAdvertisement && member == QStringLiteral("Release")) {
    bus_.send(message.createReply());
    advertisementReleased();
    return;
  }
  const auto index = characteristicAt(path);
  // Until the registration has succeeded, reads, writes and notify calls fall through to
  // UnknownMethod, so the delegate gets no request for a service it hasn't been told is there.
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
      // bluetoothd gets its reply before the delegate hears of subscribers, so work done in those
      // callbacks doesn't hold it up.
      bus_.send(message.createReply());
      notifyingChanged(*index, member == QStringLiteral("StartNotify"));
      return;
    }
  }
  bus_.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
}

void BluezPeripheral::answerRead(const QDBusMessage& message, const QVariantMap& options, std::size_t index) {
  // Copied before requestingCentral, which can report a new subscriber; the delegate may change
  // the service from that callback, so service_ isn't read again afterwards.
  const Uuid characteristic = service_->characteristics[index].uuid;
  const CentralId central = requestingCentral(options);
  const RequestId id = nextRequest_++;
  // Stored before the delegate is called, because it may respond from inside the callback, and
  // respondToRead ignores a request it can't find.
  pending_[id] = message;
  const ReadRequest request{id, central, characteristic, offsetOption(options)};
  if (delegate_) {
    delegate_->peripheralDidReceiveRead(request);
  } else {
    respondToRead(id, AttResult::attributeNotFound, {});
  }
}

// Follows the same order as answerRead: copy the UUID, settle the central, store the message, then
// call the delegate. Without a delegate the write is refused at once, so the caller isn't left
// waiting.
void BluezPeripheral::answerWrite(const QDBusMessage& message, const QByteArray& value, const QVariantMap& options,
                                  std::size_t index) {
  const Uuid characteristic = service_->characteristics[index].uuid;
  const CentralId central = requestingCentral(options);
  const RequestId id = nextRequest_++;
  pending_[id] = message;
  const WriteRequest request{id, central, characteristic, offsetOption(options),
                             std::vector<std::uint8_t>(value.begin(), value.end())};
  if (delegate_) {
    delegate_->peripheralDidReceiveWrites({request});
  } else {
    respondToWrite(id, AttResult::writeNotPermitted);
  }
}

}  // namespace voltaro
