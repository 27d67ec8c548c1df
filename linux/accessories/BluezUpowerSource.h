#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "accessories/AccessorySource.h"
#include "base/Log.h"
#include "base/MainLoop.h"
#include "model/DesktopDevice.h"

class QDBusServiceWatcher;

namespace voltaro {

// The accessory records from the system bus, held in memory: BlueZ's devices
// (org.bluez.Device1 and org.bluez.Battery1 from its object tree) and UPower's
// peripheral batteries, loaded once and kept current from their signals, so a
// read never waits on the bus. Lives on the main thread, where QtDBus delivers.
class BluezUpowerSource final : public QObject, public AccessorySource {
  Q_OBJECT

 public:
  // `bus` is the system bus, or a private one in tests; `loop` dates the
  // peripherals' readings (without it, UPower's own update time does).
  explicit BluezUpowerSource(QDBusConnection bus, const MainLoop* loop = nullptr);
  ~BluezUpowerSource() override;

  // Loads both services and follows them from now on, also across restarts.
  void start();
  // A load of either service is still waiting for its answers.
  bool isLoading() const { return bluezLoading_ || upowerPending_ > 0; }
  // Why Bluetooth can't be read; empty when it can (or while loading).
  const std::string& bluetoothProblem() const { return bluetoothProblem_; }

  std::optional<AccessorySourceSet> current() const override;
  void observeChanges(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

  // UPower's peripheral batteries that no Bluetooth device accounts for (by
  // address or name): mice and keyboards behind a receiver, controllers on
  // USB, phones on a cable. Id "upower:<serial or native path>".
  std::vector<DesktopDevice> unmatchedPeripherals() const;
  // A second listener, told of every change as observeChanges' one is.
  void observePeripherals(std::function<void()> onChange) { onPeripheralChange_ = std::move(onChange); }

  static constexpr int kCallTimeoutMs = 5000;

 private Q_SLOTS:
  void bluezInterfacesAdded(const QDBusMessage& message);
  void bluezInterfacesRemoved(const QDBusMessage& message);
  void bluezPropertiesChanged(const QDBusMessage& message);
  void upowerDeviceAdded(const QDBusMessage& message);
  void upowerDeviceRemoved(const QDBusMessage& message);
  void upowerPropertiesChanged(const QDBusMessage& message);

 private:
  struct BluezObject {
    std::optional<QVariantMap> device;   // org.bluez.Device1
    std::optional<QVariantMap> battery;  // org.bluez.Battery1
    std::optional<BluetoothDevice> record;
  };
  struct UpowerDevice {
    QVariantMap properties;
    std::optional<PowerListingEntry> entry;  // none: not a peripheral battery
    std::string address;                     // the Bluetooth address it names, if any
    std::optional<DesktopDevice> peripheral; // the same battery as a desktop device
  };

  void loadBluez();
  void loadUpower();
  void loadUpowerDevice(const QString& path, unsigned generation);
  void bluezVanished(const std::string& reason);
  // Rebuilds one object's record; true when it changed.
  bool refreshBluez(const QString& path);
  bool refreshUpower(const QString& path);
  void changed();

  QDBusConnection bus_;
  QDBusServiceWatcher* bluezWatcher_ = nullptr;   // owned as a child
  QDBusServiceWatcher* upowerWatcher_ = nullptr;  // owned as a child
  std::map<QString, BluezObject> bluez_;
  std::map<QString, UpowerDevice> upower_;
  bool bluezPresent_ = false;
  bool bluezLoading_ = false;
  int upowerPending_ = 0;
  unsigned bluezGeneration_ = 0;  // answers of an older load are dropped
  unsigned upowerGeneration_ = 0;
  std::string bluetoothProblem_;
  const MainLoop* loop_;  // non-owned; may be null
  std::function<void()> onChange_;
  std::function<void()> onPeripheralChange_;
  Logger log_{"MacAccessories"};
};

}  // namespace voltaro
