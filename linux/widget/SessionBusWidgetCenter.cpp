/*
 * Carries reload requests over the session bus: one class emits a signal, the other subscribes to
 * it and calls back. They meet only through the path, the signal name and the interface, so both
 * must be given the same bundle identifier.
 */
#include "linux/widget/SessionBusWidgetCenter.h"

#include <QDBusMessage>

#include "base/Log.h"
#include "linux/widget/ReloadSignalRelay.h"

namespace voltaro {
namespace {

const Logger& log() {
  static const Logger logger("WidgetCenter");
  return logger;
}

}  // namespace

SessionBusWidgetCenter::SessionBusWidgetCenter(const QDBusConnection& bus, std::string bundleIdentifier)
    : bus_(bus), interface_(QString::fromStdString(bundleIdentifier)) {}

void SessionBusWidgetCenter::reloadTimelines(std::string_view kind) {
  if (!bus_.isConnected()) {
    if (!loggedNoBus_) log().info("No session bus: the widget reloads on its own schedule");
    loggedNoBus_ = true;
    return;
  }
  QDBusMessage signal = QDBusMessage::createSignal(kWidgetCenterPath, interface_, kReloadTimelinesSignal);
  // The view need not end in a null character, so its length is passed along.
  signal << QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size()));
  // Success means the message was handed to the bus connection, not that a widget heard it.
  if (!bus_.send(signal)) {
    log().error("Couldn't ask the widget to reload: %{public}s", bus_.lastError().message().toStdString().c_str());
  }
}

WidgetReloadListener::WidgetReloadListener(const QDBusConnection& bus, std::string bundleIdentifier)
    : bus_(bus), interface_(QString::fromStdString(bundleIdentifier)), relay_(std::make_unique<ReloadSignalRelay>()) {
  // onReload is read when a signal arrives, so it can be set after construction.
  relay_->onReload = [this](const std::string& kind) {
    if (onReload) onReload(kind);
  };
  if (!bus_.isConnected()) return;
  // An empty service name matches the signal whoever sends it.
  isListening_ = bus_.connect(QString(), kWidgetCenterPath, interface_, kReloadTimelinesSignal, relay_.get(),
                              SLOT(reloadTimelines(QDBusMessage)));
}

WidgetReloadListener::~WidgetReloadListener() {
  if (isListening_) {
    // The arguments must equal those of the connect call for the match to be found and removed.
    bus_.disconnect(QString(), kWidgetCenterPath, interface_, kReloadTimelinesSignal, relay_.get(),
                    SLOT(reloadTimelines(QDBusMessage)));
  }
}

}  // namespace voltaro
