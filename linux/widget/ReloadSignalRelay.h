#pragma once

#include <QDBusMessage>
#include <QObject>
#include <functional>
#include <string>

namespace voltaro {

// Hands ReloadTimelines(s kind) to a callback; QtDBus delivers bus signals to
// slots only. Anything but one text argument is ignored.
class ReloadSignalRelay final : public QObject {
  Q_OBJECT

 public:
  std::function<void(const std::string& kind)> onReload;

 public Q_SLOTS:
  void reloadTimelines(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 1 || arguments[0].typeId() != QMetaType::QString || !onReload) return;
    onReload(arguments[0].toString().toStdString());
  }
};

}  // namespace voltaro
