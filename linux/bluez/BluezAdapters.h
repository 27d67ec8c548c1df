#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <functional>
#include <map>

class QDBusServiceWatcher;

namespace voltaro {

// What bluetoothd offers the hub: no adapter (or no bluetoothd), adapters
// that are all off, a powered one, or none of it to us.
enum class BluetoothRadio { absent, off, on, denied };

// Follows bluetoothd's adapters on `bus` (the system bus in the application):
// its coming and going, adapters added and removed (a USB dongle, an rfkill
// unblock) and their Powered property. The first answer is asked for
// synchronously, so radio() holds it once constructed; later changes arrive
// through the bus's signals on the main thread.
class BluezAdapters final : public QObject {
  Q_OBJECT

 public:
  explicit BluezAdapters(QDBusConnection bus);
  ~BluezAdapters() override;
  BluezAdapters(const BluezAdapters&) = delete;
  BluezAdapters& operator=(const BluezAdapters&) = delete;

  BluetoothRadio radio() const;
  // After every change of radio().
  std::function<void()> onChange;

 private Q_SLOTS:
  void onPropertiesChanged(const QDBusMessage& message);
  void onInterfacesAdded(const QDBusMessage& message);
  void onInterfacesRemoved(const QDBusMessage& message);

 private:
  void lookUp();
  void take(const QDBusMessage& reply);
  void changed(BluetoothRadio before);

  QDBusConnection bus_;
  QDBusServiceWatcher* watcher_ = nullptr;  // owned as a child
  std::map<QString, bool> adapters_;        // object path → Powered
  bool denied_ = false;
  std::uint64_t generation_ = 0;  // tells a stale answer apart
};

}  // namespace voltaro
