#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>

#include "accessories/DesktopDeviceSource.h"
#include "base/Log.h"
#include "base/MainLoop.h"

class QDBusServiceWatcher;

namespace voltaro {

// The phones and tablets paired in KDE Connect, with their batteries, from
// its daemon on the session bus (org.kde.kdeconnect). Loaded when the daemon
// appears, kept current from its signals (deviceAdded, deviceRemoved,
// deviceVisibilityChanged, the device's own changes and the battery's
// refreshed), never polled. A device out of reach keeps its last reading;
// when the daemon leaves, every device is out of reach until it returns and
// lists its devices again. Main thread only.
class KdeConnectDevices final : public QObject, public DesktopDeviceSource {
  Q_OBJECT

 public:
  // `loop` dates the readings.
  KdeConnectDevices(QDBusConnection bus, const MainLoop& loop);
  ~KdeConnectDevices() override;

  void start();
  // The daemon is on the bus.
  bool isDaemonPresent() const { return daemonPresent_; }
  // Answers still awaited.
  bool isLoading() const { return pending_ > 0; }

  std::vector<DesktopDevice> current() const override;
  void observeChanges(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
  // The daemon is there and none of its devices reports a battery.
  bool lacksBatteryReports() const override;

  static constexpr int kCallTimeoutMs = 5000;

 private Q_SLOTS:
  void deviceAdded(const QDBusMessage& message);
  void deviceRemoved(const QDBusMessage& message);
  void deviceVisibilityChanged(const QDBusMessage& message);
  void deviceSignal(const QDBusMessage& message);
  void batteryRefreshed(const QDBusMessage& message);

 private:
  struct Device {
    DesktopDevice record;
    bool isPaired = false;
    bool hasBattery = false;
    unsigned loads = 0;  // answers of an older load of this device are dropped
  };

  void appeared();
  void vanished();
  void loadDevice(const QString& id);
  void applyDevice(const QString& id, const QVariantMap& properties);
  void applyBattery(const QString& id, std::optional<std::pair<bool, int>> battery);
  // The device id in an object path under /modules/kdeconnect/devices/; empty otherwise.
  static QString idFromPath(const QString& path);
  void changed();
  // One answer counted in pending_ arrived; a change held meanwhile is told when none is left.
  void answered();

  QDBusConnection bus_;
  const MainLoop& loop_;                    // non-owned
  QDBusServiceWatcher* watcher_ = nullptr;  // owned as a child
  std::map<QString, Device> devices_;
  bool daemonPresent_ = false;
  unsigned generation_ = 0;  // answers from an earlier daemon are dropped
  int pending_ = 0;
  bool changeHeld_ = false;
  std::function<void()> onChange_;
  Logger log_{"DesktopDevices"};
};

}  // namespace voltaro
