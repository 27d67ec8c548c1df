#include "linux/desktopdevices/KdeConnectDevices.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <algorithm>

namespace voltaro {
namespace {

const QString kService = QStringLiteral("org.kde.kdeconnect");
const QString kDaemonPath = QStringLiteral("/modules/kdeconnect");
const QString kDaemonInterface = QStringLiteral("org.kde.kdeconnect.daemon");
const QString kDevicesPrefix = QStringLiteral("/modules/kdeconnect/devices/");
const QString kDeviceInterface = QStringLiteral("org.kde.kdeconnect.device");
const QString kBatteryInterface = QStringLiteral("org.kde.kdeconnect.device.battery");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIdPrefix = QStringLiteral("kdeconnect:");

// The device's own signals that may change what we show; each reloads it.
// Versions differ: pairing is "trustedChanged" in older ones, "pairStateChanged" later.
const char* const kDeviceSignals[] = {"reachableChanged", "trustedChanged", "pairStateChanged",
                                      "nameChanged",      "pluginsChanged", "typeChanged"};

DesktopDevice::Kind kindFromType(const QString& type) {
  if (type == QLatin1String("smartphone") || type == QLatin1String("phone")) return DesktopDevice::Kind::phone;
  if (type == QLatin1String("tablet")) return DesktopDevice::Kind::tablet;
  return DesktopDevice::Kind::other;  // "desktop", "laptop", "tv"
}

// A call to the daemon that never starts it: KDE Connect opens the network to
// phones, which only the user's choice to run it should do.
QDBusMessage daemonCall(const QString& path, const QString& interface, const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
  call.setAutoStartService(false);
  return call;
}

}  // namespace

KdeConnectDevices::KdeConnectDevices(QDBusConnection bus, const MainLoop& loop) : bus_(std::move(bus)), loop_(loop) {}

KdeConnectDevices::~KdeConnectDevices() = default;

void KdeConnectDevices::start() {
  if (!bus_.isConnected()) return;  // no session bus: no KDE Connect
  // NameOwnerChanged, through the watcher: the daemon may start, stop or restart at any time.
  watcher_ = new QDBusServiceWatcher(
      kService, bus_, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
  connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { appeared(); });
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { vanished(); });

  bus_.connect(kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceAdded"), this,
               SLOT(deviceAdded(QDBusMessage)));
  bus_.connect(kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceRemoved"), this,
               SLOT(deviceRemoved(QDBusMessage)));
  bus_.connect(kService, kDaemonPath, kDaemonInterface, QStringLiteral("deviceVisibilityChanged"), this,
               SLOT(deviceVisibilityChanged(QDBusMessage)));
  for (const char* name : kDeviceSignals) {
    bus_.connect(kService, QString(), kDeviceInterface, QString::fromLatin1(name), this,
                 SLOT(deviceSignal(QDBusMessage)));
  }
  bus_.connect(kService, QString(), kBatteryInterface, QStringLiteral("refreshed"), this,
               SLOT(batteryRefreshed(QDBusMessage)));
  appeared();
}

std::vector<DesktopDevice> KdeConnectDevices::current() const {
  std::vector<DesktopDevice> listed;
  for (const auto& [id, device] : devices_) {
    // Without a level too: the model may hold its last one (we restarted while it was out of reach).
    if (device.isPaired && !device.record.id.empty()) listed.push_back(device.record);
  }
  return listed;
}

bool KdeConnectDevices::lacksBatteryReports() const {
  return daemonPresent_ && std::none_of(devices_.begin(), devices_.end(), [](const auto& entry) {
           return entry.second.isPaired && entry.second.record.level.has_value();
         });
}

void KdeConnectDevices::appeared() {
  // Answers to an earlier look are dropped uncounted: count afresh.
  const unsigned generation = ++generation_;
  pending_ = 1;
  auto call = daemonCall(kDaemonPath, kDaemonInterface, QStringLiteral("devices"));
  call << false << true;  // reachable or not, paired only
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (generation != generation_) return;
    const QDBusPendingReply<QStringList> reply = *done;
    if (reply.isError()) {
      answered();
      return;  // not there (yet): its registration brings us back
    }
    const bool arrived = !daemonPresent_;
    if (arrived) log_.info("KDE Connect is running");
    daemonPresent_ = true;
    const QStringList ids = reply.value();
    // Devices it no longer lists are gone (unpaired while it was away).
    bool dropped = false;
    for (auto it = devices_.begin(); it != devices_.end();) {
      if (ids.contains(it->first)) {
        ++it;
      } else {
        dropped = dropped || it->second.record.level.has_value();
        it = devices_.erase(it);
      }
    }
    for (const QString& id : ids) loadDevice(id);
    if (dropped || arrived) changed();
    answered();
  });
}

void KdeConnectDevices::vanished() {
  ++generation_;
  pending_ = 0;
  bool differs = daemonPresent_ || changeHeld_;
  if (daemonPresent_) log_.info("KDE Connect left the bus");
  daemonPresent_ = false;
  for (auto& [id, device] : devices_) {
    differs = differs || (device.record.isReachable && device.record.level);
    device.record.isReachable = false;
    device.hasBattery = false;
  }
  if (differs) changed();
}

void KdeConnectDevices::loadDevice(const QString& id) {
  if (id.isEmpty() || id.contains(QLatin1Char('/'))) return;
  const unsigned generation = generation_;
  const unsigned load = ++devices_[id].loads;
  const QString path = kDevicesPrefix + id;
  pending_ += 2;
  auto deviceCall = daemonCall(path, kProperties, QStringLiteral("GetAll"));
  deviceCall << kDeviceInterface;
  auto* deviceWatcher = new QDBusPendingCallWatcher(bus_.asyncCall(deviceCall, kCallTimeoutMs), this);
  auto batteryCall = daemonCall(path + QStringLiteral("/battery"), kProperties,
                                                    QStringLiteral("GetAll"));
  batteryCall << kBatteryInterface;
  auto* batteryWatcher = new QDBusPendingCallWatcher(bus_.asyncCall(batteryCall, kCallTimeoutMs), this);

  // An answer of this daemon's, but to an earlier load of the device (or of one
  // gone since), only counts as arrived; one from an earlier daemon is not counted at all.
  const auto current = [this, id, generation, load] {
    if (generation != generation_) return false;
    const auto it = devices_.find(id);
    if (it != devices_.end() && it->second.loads == load) return true;
    answered();
    return false;
  };
  // The device's answer first, then the battery's: both arrive in order on one connection.
  connect(deviceWatcher, &QDBusPendingCallWatcher::finished, this, [this, id, current](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (!current()) return;
    const QDBusPendingReply<QVariantMap> reply = *done;
    if (reply.isError()) {
      devices_.erase(id);  // no such device any more
      changed();
    } else {
      applyDevice(id, reply.value());
    }
    answered();
  });
  connect(batteryWatcher, &QDBusPendingCallWatcher::finished, this, [this, id, current](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (!current()) return;
    const QDBusPendingReply<QVariantMap> reply = *done;
    const QVariantMap values = reply.isError() ? QVariantMap() : reply.value();
    if (!values.contains(QStringLiteral("charge"))) {
      // No battery object: the plugin is off, or the device is out of reach.
      applyBattery(id, std::nullopt);
    } else {
      applyBattery(id, std::pair(values.value(QStringLiteral("isCharging")).toBool(),
                                 values.value(QStringLiteral("charge")).toInt()));
    }
    answered();
  });
}

void KdeConnectDevices::applyDevice(const QString& id, const QVariantMap& properties) {
  Device& device = devices_[id];
  DesktopDevice& record = device.record;
  const DesktopDevice before = record;
  const bool wasPaired = device.isPaired;
  record.id = (kIdPrefix + id).toStdString();
  record.name = properties.value(QStringLiteral("name")).toString().trimmed().toStdString();
  if (record.name.empty()) record.name = id.toStdString();
  record.kind = kindFromType(properties.value(QStringLiteral("type")).toString());
  record.isReachable = properties.value(QStringLiteral("isReachable")).toBool();
  // "isTrusted" before KDE Connect 23.04, "isPaired" since.
  device.isPaired =
      properties.value(QStringLiteral("isTrusted")).toBool() || properties.value(QStringLiteral("isPaired")).toBool();
  if (record != before || device.isPaired != wasPaired) changed();
}

void KdeConnectDevices::applyBattery(const QString& id, std::optional<std::pair<bool, int>> battery) {
  Device& device = devices_[id];
  DesktopDevice& record = device.record;
  const DesktopDevice before = record;
  device.hasBattery = battery.has_value();
  if (!battery) {
    // What we heard last stays, shown as out of reach.
    if (record.level) record.isReachable = false;
  } else if (battery->second < 0) {
    record.level.reset();  // −1: not known yet
  } else {
    const std::int64_t level = std::clamp(battery->second, 0, 100);
    const bool moved = record.level != level || record.isCharging != battery->first;
    record.level = level;
    record.isCharging = battery->first;
    if (moved || record.updatedAt == 0) record.updatedAt = loop_.now();
  }
  if (record != before) changed();
}

void KdeConnectDevices::deviceAdded(const QDBusMessage& message) {
  if (!message.arguments().isEmpty()) loadDevice(message.arguments().at(0).toString());
}

void KdeConnectDevices::deviceRemoved(const QDBusMessage& message) {
  if (message.arguments().isEmpty()) return;
  const auto it = devices_.find(message.arguments().at(0).toString());
  if (it == devices_.end()) return;
  const bool listed = it->second.isPaired && it->second.record.level;
  devices_.erase(it);
  if (listed) changed();
}

void KdeConnectDevices::deviceVisibilityChanged(const QDBusMessage& message) {
  if (!message.arguments().isEmpty()) loadDevice(message.arguments().at(0).toString());
}

void KdeConnectDevices::deviceSignal(const QDBusMessage& message) {
  const QString id = idFromPath(message.path());
  if (!id.isEmpty()) loadDevice(id);
}

void KdeConnectDevices::batteryRefreshed(const QDBusMessage& message) {
  QString path = message.path();
  if (!path.endsWith(QStringLiteral("/battery")) || message.arguments().size() < 2) return;
  path.chop(8);
  const QString id = idFromPath(path);
  const auto it = devices_.find(id);
  if (id.isEmpty() || it == devices_.end()) {
    loadDevice(id);  // a device we have not heard of yet
    return;
  }
  if (!it->second.record.isReachable) {
    loadDevice(id);  // back in reach: its reach comes with the load
  }
  applyBattery(id, std::pair(message.arguments().at(0).toBool(), message.arguments().at(1).toInt()));
}

QString KdeConnectDevices::idFromPath(const QString& path) {
  if (!path.startsWith(kDevicesPrefix)) return {};
  const QString id = path.mid(kDevicesPrefix.size());
  return id.contains(QLatin1Char('/')) ? QString() : id;
}

void KdeConnectDevices::changed() {
  // Told once the answers in flight are in, so a half-loaded list never reads as devices gone.
  if (pending_ > 0) {
    changeHeld_ = true;
    return;
  }
  changeHeld_ = false;
  if (onChange_) onChange_();
}

void KdeConnectDevices::answered() {
  --pending_;
  if (pending_ == 0 && changeHeld_) changed();
}

}  // namespace voltaro
