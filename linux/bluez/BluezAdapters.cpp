/*
 * Keeps a map from adapter path to power state and derives a single radio state from it. A
 * blocking query fills the map at construction; from then on bus signals edit it, and a new
 * bluetoothd owner empties it and starts an asynchronous query. Each of these later edits reads
 * radio() first and hands the old value to changed(), so onChange runs only when the derived state
 * differs.
 */
#include "linux/bluez/BluezAdapters.h"

#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include "linux/bluez/BluezDBusHelpers.h"

namespace voltaro {

using namespace bluez::detail;

namespace {

constexpr int kFirstAnswerLimitMilliseconds = 2000;

}  // namespace

BluezAdapters::BluezAdapters(QDBusConnection bus) : bus_(std::move(bus)) {
  qDBusRegisterMetaType<InterfaceMap>();
  qDBusRegisterMetaType<ObjectMap>();
  // Without a bus the map stays empty and radio() answers absent.
  if (!bus_.isConnected()) return;
  watcher_ = new QDBusServiceWatcher(kBluez, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            const BluetoothRadio before = radio();
            // Outdates a query still under way, whose reply would describe the previous owner.
            ++generation_;
            adapters_.clear();
            denied_ = false;
            // An empty owner means bluetoothd left, so the map stays empty. After a replacement
            // the state is absent until the query answers.
            if (!owner.isEmpty()) lookUp();
            changed(before);
          });
  bus_.connect(kBluez, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(onPropertiesChanged(QDBusMessage)));
  bus_.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(onInterfacesAdded(QDBusMessage)));
  bus_.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(onInterfacesRemoved(QDBusMessage)));
  // Asked after subscribing, so a change that follows the answer still arrives as a signal.
  QDBusMessage call =
      QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"));
  // Keeps the bus from launching bluetoothd just to answer this.
  call.setAutoStartService(false);
  take(bus_.call(call, QDBus::Block, kFirstAnswerLimitMilliseconds));
}

BluezAdapters::~BluezAdapters() = default;

BluetoothRadio BluezAdapters::radio() const {
  if (denied_) return BluetoothRadio::denied;
  if (adapters_.empty()) return BluetoothRadio::absent;
  // One powered adapter is enough: false and true give on, false and false give off.
  for (const auto& [path, powered] : adapters_) {
    if (powered) return BluetoothRadio::on;
  }
  return BluetoothRadio::off;
}

void BluezAdapters::changed(BluetoothRadio before) {
  if (radio() != before && onChange) onChange();
}

void BluezAdapters::lookUp() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("GetManagedObjects"));
  call.setAutoStartService(false);
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, generation = generation_] {
    pending->deleteLater();
    // The owner changed since the call was made, so the reply is dropped before it can overwrite
    // newer entries.
    if (generation != generation_) return;
    const BluetoothRadio before = radio();
    take(pending->reply());
    changed(before);
  });
}

// No answer, or any error but a refusal, is taken as no Bluetooth.
void BluezAdapters::take(const QDBusMessage& reply) {
  // Cleared before the reply is judged, so an error leaves no adapters from an earlier answer.
  adapters_.clear();
  denied_ = reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
  if (reply.type() != QDBusMessage::ReplyMessage) return;
  const auto objects = qdbus_cast<ObjectMap>(reply.arguments().value(0).value<QDBusArgument>());
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    if (!it.value().contains(kAdapter)) continue;
    // A missing Powered property converts to false, which counts the adapter as off.
    adapters_[it.key().path()] = it.value().value(kAdapter).value(QStringLiteral("Powered")).toBool();
  }
}

void BluezAdapters::onPropertiesChanged(const QDBusMessage& message) {
  // The subscription names no path, so changes of other bluetoothd objects arrive here too.
  if (message.arguments().value(0).toString() != kAdapter) return;
  const auto found = adapters_.find(message.path());
  const QVariantMap changed = optionsOf(message.arguments().value(1));
  // Powered may be absent because the signal carries only what changed.
  if (found == adapters_.end() || !changed.contains(QStringLiteral("Powered"))) return;
  const BluetoothRadio before = radio();
  found->second = changed.value(QStringLiteral("Powered")).toBool();
  // The local map hides the method's name, hence the explicit this.
  this->changed(before);
}

void BluezAdapters::onInterfacesAdded(const QDBusMessage& message) {
  const auto interfaces = qdbus_cast<InterfaceMap>(message.arguments().value(1).value<QDBusArgument>());
  if (!interfaces.contains(kAdapter)) return;
  const BluetoothRadio before = radio();
  adapters_[message.arguments().value(0).value<QDBusObjectPath>().path()] =
      interfaces.value(kAdapter).value(QStringLiteral("Powered")).toBool();
  changed(before);
}

void BluezAdapters::onInterfacesRemoved(const QDBusMessage& message) {
  // An object can lose other interfaces and still be an adapter.
  if (!message.arguments().value(1).toStringList().contains(kAdapter)) return;
  const BluetoothRadio before = radio();
  adapters_.erase(message.arguments().value(0).value<QDBusObjectPath>().path());
  changed(before);
}

}  // namespace voltaro
