#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <functional>

namespace voltaro {

// Hands the settings portal's SettingChanged signal to a callback; QtDBus
// delivers bus signals to slots only.
class PortalSignalRelay final : public QObject {
  Q_OBJECT

 public:
  std::function<void(const QString& nameSpace, const QString& key, const QVariant& value)> onSettingChanged;

 public Q_SLOTS:
  void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
    if (onSettingChanged) onSettingChanged(nameSpace, key, value.variant());
  }
};

}  // namespace voltaro
