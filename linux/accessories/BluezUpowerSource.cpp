/*
 * Mirrors BlueZ's object tree and UPower's devices in memory and derives accessory records from
 * them. start() subscribes to signals and then sends asynchronous loads; replies and signals edit
 * the raw property maps, refreshBluez and refreshUpower rebuild the derived record of one path,
 * and changed() tells the listeners when a rebuild differs. current() and unmatchedPeripherals()
 * read the derived records alone. Each service has a generation counter, raised by a new load or
 * by the loss of the service, which lets a late reply recognise that it is out of date.
 */
#include "linux/accessories/BluezUpowerSource.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <algorithm>
#include <cmath>

#include "linux/accessories/BluetoothClass.h"
#include "linux/accessories/UpowerPeripheral.h"

namespace voltaro {
namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kDeviceInterface = QStringLiteral("org.bluez.Device1");
const QString kBatteryInterface = QStringLiteral("org.bluez.Battery1");
const QString kUpower = QStringLiteral("org.freedesktop.UPower");
const QString kUpowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kUpowerDeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// UPower's device type of the computer's own mains supply, and its charging state.
constexpr unsigned kUpowerLinePower = 1;
constexpr unsigned kUpowerCharging = 1;

using InterfaceMap = QMap<QString, QVariantMap>;

std::optional<QString> text(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd() || !it->canConvert<QString>()) return std::nullopt;
  return it->toString();
}

// None for a missing or non-numeric value, so callers can tell that apart from a real 0.
std::optional<unsigned> unsignedValue(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd()) return std::nullopt;
  bool ok = false;
  const unsigned value = it->toUInt(&ok);
  return ok ? std::optional<unsigned>(value) : std::nullopt;
}

// Turns an empty string into none, so the value_or chains below move on to the next candidate name
// for it too.
std::optional<std::string> nonEmpty(const std::optional<QString>& value) {
  if (!value || value->isEmpty()) return std::nullopt;
  return value->toStdString();
}

// "AA:BB:CC:DD:EE:FF" from a UPower device's serial, or from a native path
// such as "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF"; empty when neither names one.
std::string bluetoothAddress(const QVariantMap& properties) {
  // Tests the shape only: six pairs of characters and five colons make 17. A serial such as "1234"
  // fails, and the native path is tried next.
  const auto isAddress = [](const QString& s) {
    return s.size() == 17 && s.count(QLatin1Char(':')) == 5;
  };
  if (auto serial = text(properties, QStringLiteral("Serial")); serial && isAddress(*serial)) {
    return serial->toUpper().toStdString();
  }
  if (auto path = text(properties, QStringLiteral("NativePath"))) {
    const qsizetype at = path->lastIndexOf(QStringLiteral("dev_"));
    if (at >= 0) {
      // Skips the four characters of "dev_". In "/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF" the marker
      // is at 16, so 17 characters are taken from 20 and become "AA:BB:CC:DD:EE:FF". A shorter
      // remainder fails the shape test. Upper case matters because addresses are later compared
      // exactly.
      QString address = path->mid(at + 4, 17);
      address.replace(QLatin1Char('_'), QLatin1Char(':'));
      if (isAddress(address)) return address.toUpper().toStdString();
    }
  }
  return {};
}

}  // namespace

BluezUpowerSource::BluezUpowerSource(QDBusConnection bus, const MainLoop* loop)
    : bus_(std::move(bus)), loop_(loop) {}

BluezUpowerSource::~BluezUpowerSource() = default;

void BluezUpowerSource::start() {
  // Without a bus there is nothing to watch, so current() stays none and the reason is kept for
  // bluetoothProblem().
  if (!bus_.isConnected()) {
    bluetoothProblem_ = "no connection to the system bus";
    log_.error("Couldn't read Bluetooth devices: %{public}s", bluetoothProblem_);
    return;
  }
  const auto both = QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration;
  bluezWatcher_ = new QDBusServiceWatcher(kBluez, bus_, both, this);
  connect(bluezWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { loadBluez(); });
  connect(bluezWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { bluezVanished("org.bluez left the bus"); });
  upowerWatcher_ = new QDBusServiceWatcher(kUpower, bus_, both, this);
  connect(upowerWatcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { loadUpower(); });
  connect(upowerWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
    // Replies still under way now carry an old generation and return before they lower the count,
    // so the count has to be reset here or isLoading() would stay true.
    ++upowerGeneration_;
    upowerPending_ = 0;
    upower_.clear();
    changed();
  });

  // An empty object path subscribes to the signal from all of the service's objects. SLOT()
  // matches names and parameter types as text at run time, so a renamed slot still compiles but no
  // longer connects.
  bus_.connect(kBluez, QString(), kObjectManager, QStringLiteral("InterfacesAdded"), this,
               SLOT(bluezInterfacesAdded(QDBusMessage)));
  bus_.connect(kBluez, QString(), kObjectManager, QStringLiteral("InterfacesRemoved"), this,
               SLOT(bluezInterfacesRemoved(QDBusMessage)));
  bus_.connect(kBluez, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(bluezPropertiesChanged(QDBusMessage)));
  bus_.connect(kUpower, kUpowerPath, kUpower, QStringLiteral("DeviceAdded"), this,
               SLOT(upowerDeviceAdded(QDBusMessage)));
  bus_.connect(kUpower, kUpowerPath, kUpower, QStringLiteral("DeviceRemoved"), this,
               SLOT(upowerDeviceRemoved(QDBusMessage)));
  bus_.connect(kUpower, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
               SLOT(upowerPropertiesChanged(QDBusMessage)));

  // The loads come after the subscriptions, so a change that happens between the two is not
  // missed.
  loadBluez();
  loadUpower();
}

std::optional<AccessorySourceSet> BluezUpowerSource::current() const {
  // BlueZ decides whether there is an answer at all: until its tree has loaded the result is none,
  // even when UPower's devices are already known.
  if (!bluezPresent_) return std::nullopt;
  AccessorySourceSet set;
  set.devices.reserve(bluez_.size());
  std::map<std::string, const BluetoothDevice*> byAddress;
  for (const auto& [path, object] : bluez_) {
    if (!object.record) continue;
    set.devices.push_back(*object.record);
  }
  // Filled only once set.devices is complete, because the map points into that vector and growth
  // could move its elements. emplace keeps the first device of an address, so one paired under
  // both hci0 and hci1 resolves to the hci0 record.
  for (const auto& device : set.devices) byAddress.emplace(device.address, &device);
  set.listing.reserve(upower_.size());
  for (const auto& [path, device] : upower_) {
    if (!device.entry) continue;
    set.listing.push_back(*device.entry);
    // UPower's model name may differ from the name Bluetooth shows: match by address first.
    if (const auto it = byAddress.find(device.address); !device.address.empty() && it != byAddress.end()) {
      set.listing.back().name = it->second->name;
    }
  }
  return set;
}

// Leaves the old tree in place until the new one arrives, so current() keeps answering during a
// reload.
void BluezUpowerSource::loadBluez() {
  const unsigned generation = ++bluezGeneration_;
  bluezLoading_ = true;
  const auto call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager,
                                                   QStringLiteral("GetManagedObjects"));
  // The watcher is a child of this object, so if the source is destroyed first, the watcher goes
  // too and the callback can't run on a dead object.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    // Must come before any state is touched: the loading flag now belongs to whatever raised the
    // counter.
    if (generation != bluezGeneration_) return;
    bluezLoading_ = false;
    const QDBusMessage reply = done->reply();
    // An error, a timeout and an empty answer are all handled like the service leaving the bus.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      bluezVanished(reply.errorMessage().isEmpty() ? "org.bluez did not answer"
                                                   : "org.bluez: " + reply.errorMessage().toStdString());
      return;
    }
    bluez_.clear();
    const QDBusArgument objects = reply.arguments().at(0).value<QDBusArgument>();
    // The argument is a read cursor, so the calls have to follow the nesting of the message: open
    // the map, open an entry, read path and then interfaces, close the entry.
    objects.beginMap();
    while (!objects.atEnd()) {
      QDBusObjectPath path;
      InterfaceMap interfaces;
      objects.beginMapEntry();
      objects >> path >> interfaces;
      objects.endMapEntry();
      auto& object = bluez_[path.path()];
      if (interfaces.contains(kDeviceInterface)) object.device = interfaces.value(kDeviceInterface);
      if (interfaces.contains(kBatteryInterface)) object.battery = interfaces.value(kBatteryInterface);
      // The result is ignored because the single changed() after the loop covers the whole tree.
      // Objects with neither interface, such as adapters, stay in the map without a record.
      refreshBluez(path.path());
    }
    objects.endMap();
    bluezPresent_ = true;
    bluetoothProblem_.clear();
    changed();
  });
}

// Serves both a failed load and a lost service. Raising the generation discards a reply still on
// its way. Listeners are told only if there was a tree to lose, since otherwise current() was none
// before and still is.
void BluezUpowerSource::bluezVanished(const std::string& reason) {
  ++bluezGeneration_;
  bluezLoading_ = false;
  const bool wasPresent = bluezPresent_;
  bluezPresent_ = false;
  bluez_.clear();
  bluetoothProblem_ = reason;
  log_.error("Couldn't read Bluetooth devices: %{public}s", reason);
  if (wasPresent) changed();
}

void BluezUpowerSource::loadUpower() {
  const unsigned generation = ++upowerGeneration_;
  upower_.clear();
  // Stands for the EnumerateDevices call itself. It is assigned, not added, because replies of
  // older loads no longer lower the count.
  upowerPending_ = 1;
  const auto call = QDBusMessage::createMethodCall(kUpower, kUpowerPath, kUpower, QStringLiteral("EnumerateDevices"));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (generation != upowerGeneration_) return;
    --upowerPending_;
    const QDBusPendingReply<QList<QDBusObjectPath>> reply = *done;
    if (reply.isError()) return;  // no power listing: the Bluetooth levels alone
    // The count drops to 0 and rises again within this one callback, so main-thread code doesn't
    // see a false end of loading. With three devices it runs 1, 0, 3 and then down to 0 as they
    // answer.
    for (const auto& path : reply.value()) loadUpowerDevice(path.path(), generation);
  });
}

void BluezUpowerSource::loadUpowerDevice(const QString& path, unsigned generation) {
  ++upowerPending_;
  auto call = QDBusMessage::createMethodCall(kUpower, path, kProperties, QStringLiteral("GetAll"));
  call << kUpowerDeviceInterface;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, generation, path](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            // A device asked for before UPower restarted must not enter the new list, nor lower
            // the new load's count.
            if (generation != upowerGeneration_) return;
            --upowerPending_;
            const QDBusPendingReply<QVariantMap> reply = *done;
            if (reply.isError()) return;  // gone meanwhile
            upower_[path].properties = reply.value();
            if (refreshUpower(path)) changed();
          });
}

void BluezUpowerSource::bluezInterfacesAdded(const QDBusMessage& message) {
  // Signals are ignored until the tree has loaded. D-Bus keeps the order of one sender's messages,
  // so the load's answer was sent after the signals that arrived ahead of it.
  if (!bluezPresent_ || message.arguments().size() < 2) return;
  const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
  const auto interfaces = qdbus_cast<InterfaceMap>(message.arguments().at(1));
  auto& object = bluez_[path];
  // Replaces only the interfaces the signal names, so a battery that appears after its device
  // joins the entry already there.
  if (interfaces.contains(kDeviceInterface)) object.device = interfaces.value(kDeviceInterface);
  if (interfaces.contains(kBatteryInterface)) object.battery = interfaces.value(kBatteryInterface);
  if (refreshBluez(path)) changed();
}

void BluezUpowerSource::bluezInterfacesRemoved(const QDBusMessage& message) {
  if (!bluezPresent_ || message.arguments().size() < 2) return;
  const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
  const auto it = bluez_.find(path);
  if (it == bluez_.end()) return;
  const QStringList removed = qdbus_cast<QStringList>(message.arguments().at(1));
  if (removed.contains(kDeviceInterface)) it->second.device.reset();
  if (removed.contains(kBatteryInterface)) it->second.battery.reset();
  // The record is rebuilt before the entry may be erased, because the comparison needs the old
  // record. Losing only the battery keeps the device and clears its level.
  const bool differs = refreshBluez(path);
  if (!it->second.device && !it->second.battery) bluez_.erase(it);
  if (differs) changed();
}

void BluezUpowerSource::bluezPropertiesChanged(const QDBusMessage& message) {
  if (!bluezPresent_ || message.arguments().size() < 2) return;
  const QString interface = message.arguments().at(0).toString();
  const auto it = bluez_.find(message.path());
  if (it == bluez_.end()) return;
  std::optional<QVariantMap>* target = interface == kDeviceInterface    ? &it->second.device
                                       : interface == kBatteryInterface ? &it->second.battery
                                                                         : nullptr;
  // Skips other interfaces, and also one that isn't held yet, since a partial update would make an
  // incomplete map look like a whole one.
  if (target == nullptr || !*target) return;
  const auto values = qdbus_cast<QVariantMap>(message.arguments().at(1));
  // The signal carries only the properties that changed, so they are merged into the map instead
  // of replacing it.
  for (auto value = values.constBegin(); value != values.constEnd(); ++value) (**target)[value.key()] = value.value();
  if (message.arguments().size() > 2) {
    // The third argument names properties that changed without their new value being sent; the old
    // value is dropped so it isn't shown as current.
    for (const auto& name : qdbus_cast<QStringList>(message.arguments().at(2))) (*target)->remove(name);
  }
  if (refreshBluez(message.path())) changed();
}

void BluezUpowerSource::upowerDeviceAdded(const QDBusMessage& message) {
  if (message.arguments().isEmpty()) return;
  // The signal brings only a path, so the properties are fetched, under the present generation.
  loadUpowerDevice(message.arguments().at(0).value<QDBusObjectPath>().path(), upowerGeneration_);
}

void BluezUpowerSource::upowerDeviceRemoved(const QDBusMessage& message) {
  if (message.arguments().isEmpty()) return;
  const auto it = upower_.find(message.arguments().at(0).value<QDBusObjectPath>().path());
  if (it == upower_.end()) return;
  // A device that was not listed, such as the mains supply, goes without a notice to the
  // listeners.
  const bool listed = it->second.entry.has_value();
  upower_.erase(it);
  if (listed) changed();
}

void BluezUpowerSource::upowerPropertiesChanged(const QDBusMessage& message) {
  if (message.arguments().size() < 2 || message.arguments().at(0).toString() != kUpowerDeviceInterface) return;
  const auto it = upower_.find(message.path());
  if (it == upower_.end()) return;
  const auto values = qdbus_cast<QVariantMap>(message.arguments().at(1));
  for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
    it->second.properties[value.key()] = value.value();
  }
  if (refreshUpower(message.path())) changed();
}

// Builds the record afresh from the raw maps, so a removed property leaves no trace. Without the
// device interface there is no record, even if a battery is held.
bool BluezUpowerSource::refreshBluez(const QString& path) {
  auto& object = bluez_[path];
  std::optional<BluetoothDevice> record;
  if (object.device) {
    const QVariantMap& device = *object.device;
    BluetoothDevice made;
    made.address = text(device, QStringLiteral("Address")).value_or(QString()).toStdString();
    // The name falls back from Alias to Name to the address, and an empty string counts as
    // missing.
    made.name = nonEmpty(text(device, QStringLiteral("Alias")))
                    .value_or(nonEmpty(text(device, QStringLiteral("Name"))).value_or(made.address));
    made.isConnected = device.value(QStringLiteral("Connected")).toBool();
    // Class 0 says nothing about the device, so it is left to the appearance below, which is used
    // only when the class gave no minor type.
    if (auto deviceClass = unsignedValue(device, QStringLiteral("Class")); deviceClass && *deviceClass != 0) {
      made.minorType = minorTypeFromClass(*deviceClass);
    }
    if (auto appearance = unsignedValue(device, QStringLiteral("Appearance"));
        !made.minorType && appearance && *appearance != 0) {
      made.minorType = minorTypeFromAppearance(static_cast<std::uint16_t>(*appearance));
    }
    if (auto modalias = text(device, QStringLiteral("Modalias"))) {
      made.vendorId = vendorIdFromModalias(modalias->toStdString());
    }
    if (object.battery) {
      if (auto percentage = unsignedValue(*object.battery, QStringLiteral("Percentage"))) made.level = *percentage;
    }
    record = std::move(made);
  }
  // Compared before the move, which empties the new value and overwrites the old. A level going
  // from 80 to 79 returns true; a new signal strength returns false, because no field of the
  // record is taken from it.
  const bool differs = record != object.record;
  object.record = std::move(record);
  return differs;
}

bool BluezUpowerSource::refreshUpower(const QString& path) {
  auto& device = upower_[path];
  const QVariantMap& properties = device.properties;
  std::optional<PowerListingEntry> entry;
  // Leaves out the mains supply, batteries that power the computer itself and empty slots. A
  // missing IsPresent counts as present, and a missing Type doesn't exclude the device.
  const bool isPeripheral = unsignedValue(properties, QStringLiteral("Type")).value_or(0) != kUpowerLinePower &&
                          !properties.value(QStringLiteral("PowerSupply")).toBool() &&
                          properties.value(QStringLiteral("IsPresent"), true).toBool();
  if (isPeripheral) {
    PowerListingEntry made;
    made.name = nonEmpty(text(properties, QStringLiteral("Model")))
                    .value_or(nonEmpty(text(properties, QStringLiteral("Vendor")))
                                  .value_or(text(properties, QStringLiteral("NativePath")).value_or(QString()).toStdString()));
    if (properties.contains(QStringLiteral("Percentage"))) {
      // Clamped to 0 through 100 and then rounded to a whole number, so 87.6 becomes 88 and 100.4
      // becomes 100. Without a Percentage the level stays unset.
      const double percentage = std::clamp(properties.value(QStringLiteral("Percentage")).toDouble(), 0.0, 100.0);
      made.level = std::lround(percentage);
    }
    // A missing State compares unequal, so it counts as not charging.
    made.isCharging = unsignedValue(properties, QStringLiteral("State")) == kUpowerCharging;
    entry = std::move(made);
  }
  device.address = bluetoothAddress(properties);
  std::optional<DesktopDevice> peripheral;
  if (entry) {
    // Takes the previous peripheral, so it has to run before that field is overwritten below. An
    // unchanged reading keeps its old time, and a fresh UpdateTime alone therefore doesn't count
    // as a difference.
    peripheral = peripheralFrom(path, properties, *entry, device.peripheral, loop_);
  }
  const bool differs = entry != device.entry || peripheral != device.peripheral;
  device.entry = std::move(entry);
  device.peripheral = std::move(peripheral);
  return differs;
}

// Both listeners hear of a change in either service, since a new Bluetooth device can also remove
// an entry from unmatchedPeripherals().
void BluezUpowerSource::changed() {
  if (onChange_) onChange_();
  if (onPeripheralChange_) onPeripheralChange_();
}

std::vector<DesktopDevice> BluezUpowerSource::unmatchedPeripherals() const {
  std::vector<UpowerCandidate> candidates;
  for (const auto& [path, device] : upower_) {
    // The candidates point into the two maps, which is sound only because nothing alters the maps
    // during this call; unmatched() returns copies.
    if (device.peripheral) candidates.push_back({&*device.peripheral, device.address});
  }
  std::vector<const BluetoothDevice*> bluetooth;
  for (const auto& [path, object] : bluez_) {
    if (object.record) bluetooth.push_back(&*object.record);
  }
  return unmatched(candidates, bluetooth);
}

}  // namespace voltaro
