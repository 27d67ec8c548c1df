// The centrals: bluetoothd's connected devices under the adapter, and their
// subscriptions to the notifying characteristic.
#include "hub/Crypto.h"
#include "linux/bluez/BluezPeripheral.h"

namespace voltaro {

// Clears the flags without a peripheralCentralDidUnsubscribe call: setState runs this just before
// it reports the new state. Centrals still connected keep their entry and so their identifier.
void BluezPeripheral::forgetCentrals() {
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
  // The slash matters: with the adapter at /org/bluez/hci1, a bare prefix would also accept
  // /org/bluez/hci10/dev_X.
  if (adapter_.isEmpty() || !path.startsWith(adapter_ + QLatin1Char('/'))) return;
  const bool known = centrals_.contains(path);
  const auto connected = properties.find(QStringLiteral("Connected"));
  const auto resolved = properties.find(QStringLiteral("ServicesResolved"));
  // A device enters the map only once it is reported connected; changes to other devices are
  // ignored.
  if (!known && (connected == properties.end() || !connected->toBool())) return;
  Central& central = centralFor(path);
  // PropertiesChanged carries only what changed, so an absent property leaves the stored value as
  // it was.
  if (connected != properties.end()) central.connected = connected->toBool();
  if (resolved != properties.end()) central.resolved = resolved->toBool();
  updateSubscriptions();
}

void BluezPeripheral::deviceRemoved(const QString& path) {
  const auto found = centrals_.find(path);
  if (found == centrals_.end()) return;
  // Clearing the flags, not erasing the entry, lets updateSubscriptions report the unsubscribe
  // before the disconnect.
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
  // The new flags are all stored before the delegate hears anything, so a nested call finds
  // nothing left to report twice.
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
  // The first characteristic with the notify bit stands for them all.
  for (const auto& characteristic : service_->characteristics) {
    if ((characteristic.properties & kPropertyNotify) != 0) return characteristic.uuid;
  }
  return std::nullopt;
}

}  // namespace voltaro
