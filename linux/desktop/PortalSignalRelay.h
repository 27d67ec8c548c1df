#pragma once

#include <QDBusMessage>
#include <QList>
#include <QVariant>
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
  // SettingChanged(s namespace, s key, v value); anything else is ignored.
  void settingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3 || !onSettingChanged) return;
    onSettingChanged(arguments[0].toString(), arguments[1].toString(), arguments[2]);
  }
};

}  // namespace voltaro
