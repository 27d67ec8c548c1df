// The centrals: bluetoothd's connected devices under the adapter, and their
// subscriptions to the notifying characteristic.
#include <QDBusObjectPath>

#include "hub/Crypto.h"
#include "linux/bluez/BluezPeripheral.h"

namespace voltaro {

void BluezPeripheral::forgetCentrals() {
  notifying_ = false;
  for (auto& [path, central] : centrals_) central.subscribed = false;
  dropCentrals([](const Central& central) { return !central.connected; });
}

// Centrals leave the map only through here: their identifiers are never
// issued again, so the delegate may forget them.
void BluezPeripheral::dropCentrals(const std::function<bool(const Central&)>& isGone) {
  // The identifiers are collected first and the delegate is called after the erase, so a delegate
  // that calls back into the peripheral never meets the map halfway through a change.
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
  // try_emplace leaves an existing entry alone, so a device path keeps one identifier for as long
  // as it stays in the map.
  if (added) crypto::randomBytes(it->second.id);
  return it->second;
}

void BluezPeripheral::deviceChanged(const QString& path, const QVariantMap& properties) {
  if (adapter_.isEmpty() || !path.startsWith(adapter_ + QLatin1Char('/'))) return;
  const bool known = centrals_.contains(path);
  const auto connected = properties.find(QStringLiteral("Connected"));
  if (!known && (connected == properties.end() || !connected->toBool())) return;
  Central& central = centralFor(path);
  if (connected != properties.end()) central.connected = connected->toBool();
  updateSubscriptions();
}

void BluezPeripheral::deviceRemoved(const QString& path) {
  const auto found = centrals_.find(path);
  if (found == centrals_.end()) return;
  found->second.connected = false;
  updateSubscriptions();
}

// bluetoothd forwards requests of connected devices only; a request without
// a device of this adapter names a central that never subscribes.
CentralId BluezPeripheral::requestingCentral(const QVariantMap& options) {
  const QString path = options.value(QStringLiteral("device")).value<QDBusObjectPath>().path();
  Central& central = centralFor(path);
  const CentralId id = central.id;
  if (!adapter_.isEmpty() && path.startsWith(adapter_ + QLatin1Char('/')) && !central.hasUsedService) {
    central.connected = true;
    central.hasUsedService = true;
    updateSubscriptions();  // before the request, so a report finds its writer subscribed
  }
  return id;
}

void BluezPeripheral::notifyingChanged(std::size_t index, bool isNotifying) {
  if (!service_ || (service_->characteristics[index].properties & kPropertyNotify) == 0) return;
  notifying_ = isNotifying;
  updateSubscriptions();
}

// A central is subscribed while the notifying characteristic notifies, the
// service is registered, and it is connected and has used the service.
void BluezPeripheral::updateSubscriptions() {
  const auto characteristic = notifyingCharacteristic();
  const bool serving = state_ == PeripheralState::poweredOn && registered_ && characteristic && notifying_;
  std::vector<CentralId> subscribed;
  std::vector<CentralId> unsubscribed;
  for (auto& [path, central] : centrals_) {
    const bool wanted = serving && central.connected && central.hasUsedService;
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
  // The first characteristic with the notify bit stands for them all.
  for (const auto& characteristic : service_->characteristics) {
    if ((characteristic.properties & kPropertyNotify) != 0) return characteristic.uuid;
  }
  return std::nullopt;
}

}  // namespace voltaro
