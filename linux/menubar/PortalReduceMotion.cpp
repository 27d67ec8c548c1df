/*
 * Works out whether the desktop asks for less motion, from one GNOME and one KDE setting read
 * through the settings portal on D-Bus. refresh sends an asynchronous read for each, and the
 * replies go through take, which parses and stores the value and calls onChanged when the combined
 * result flips. Until a reply arrives a setting is unset, which counts as no wish for less motion.
 */
#include "linux/menubar/PortalReduceMotion.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QString>

#include "base/Log.h"
#include "linux/menubar/PortalSignalRelay.h"

namespace voltaro {
namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kInterface = "org.freedesktop.portal.Settings";
const char* const kGnomeNamespace = "org.gnome.desktop.interface";
const char* const kGnomeKey = "enable-animations";
const char* const kKdeNamespace = "org.kde.kdeglobals.KDE";
const char* const kKdeKey = "AnimationDurationFactor";

const Logger& logger() {
  static const Logger instance("ReduceMotion");
  return instance;
}

// Loops because variants can be nested: the old Read wraps its value once more than ReadOne does.
QVariant unwrap(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

}  // namespace

// Either setting is enough. An unset optional never equals false, so a missing GNOME value doesn't
// reduce motion. A factor of 0 does, one of 0.5 doesn't.
bool reducesMotion(std::optional<bool> enableAnimations, std::optional<double> animationDurationFactor) {
  return enableAnimations == false || (animationDurationFactor && *animationDurationFactor <= 0);
}

// Accepts a real boolean or its text in any case, so " False" gives false. Other types, such as
// the integer 0, give nullopt.
std::optional<bool> portalBool(const QVariant& value) {
  const QVariant plain = unwrap(value);
  if (plain.metaType() == QMetaType::fromType<bool>()) return plain.toBool();
  if (plain.metaType() == QMetaType::fromType<QString>()) {
    const QString text = plain.toString().trimmed().toLower();
    if (text == "true") return true;
    if (text == "false") return false;
  }
  return std::nullopt;
}

std::optional<double> portalNumber(const QVariant& value) {
  const QVariant plain = unwrap(value);
  if (plain.metaType() == QMetaType::fromType<bool>()) return std::nullopt;
  bool ok = false;
  const double number = plain.toDouble(&ok);
  if (!ok) return std::nullopt;
  return number;
}

PortalReduceMotion::PortalReduceMotion(const QDBusConnection& bus)
    : bus_(bus), relay_(std::make_unique<PortalSignalRelay>()) {
  relay_->onSettingChanged = [this](const QString& nameSpace, const QString& key, const QVariant& value) {
    // take tells the settings apart by key alone, so the namespace has to be checked here.
    if ((nameSpace == kGnomeNamespace && key == kGnomeKey) || (nameSpace == kKdeNamespace && key == kKdeKey)) {
      take(key, value);
    }
  };
  if (bus_.isConnected()) {
    bus_.connect(kService, kPath, kInterface, "SettingChanged", relay_.get(), SLOT(settingChanged(QDBusMessage)));
  }
  refresh();
}

PortalReduceMotion::~PortalReduceMotion() {
  if (bus_.isConnected()) {
    bus_.disconnect(kService, kPath, kInterface, "SettingChanged", relay_.get(),
                    SLOT(settingChanged(QDBusMessage)));
  }
}

// An unreadable value clears the setting. onChanged follows the combined result: when animations
// are already disabled, a factor falling to 0 calls nothing.
void PortalReduceMotion::take(const QString& key, const QVariant& value) {
  const bool before = reducesMotion();
  if (key == kGnomeKey) {
    enableAnimations_ = portalBool(value);
  } else {
    animationDurationFactor_ = portalNumber(value);
  }
  if (reducesMotion() != before && onChanged) onChanged();
}

bool PortalReduceMotion::reducesMotion() const {
  return voltaro::reducesMotion(enableAnimations_, animationDurationFactor_);
}

void PortalReduceMotion::refresh() {
  // Deleting the old parent drops the watchers of an earlier refresh, so their late replies can't
  // overwrite newer values. The stored values stay until new replies come.
  replies_ = std::make_unique<QObject>();
  if (!bus_.isConnected()) return;
  read(kGnomeNamespace, kGnomeKey, false);
  read(kKdeNamespace, kKdeKey, false);
}

void PortalReduceMotion::read(const char* nameSpace, const char* key, bool oldMethod) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, oldMethod ? "Read" : "ReadOne");
  call << QString(nameSpace) << QString(key);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kTimeoutMilliseconds), replies_.get());
  // With replies_ as context, the callback goes away with it and cannot run on a later refresh's
  // behalf.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, replies_.get(),
                   [this, watcher, nameSpace, key, oldMethod] {
                     // The watcher is still emitting its signal here, so it can't be deleted
                     // directly.
                     watcher->deleteLater();
                     const QDBusMessage reply = watcher->reply();
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                       // Portals before version 2 only have the old Read.
                       if (!oldMethod && reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod") {
                         // Happens at most once for each setting, as the second call passes
                         // oldMethod as true.
                         read(nameSpace, key, true);
                       } else if (reply.errorName() != "org.freedesktop.portal.Error.NotFound") {
                         // A setting the portal doesn't know is normal on other desktops and isn't
                         // logged. After any error the stored value stays as it was.
                         logger().info("Couldn't read %{public}s: %{public}s", key,
                                       reply.errorMessage().toStdString());
                       }
                       return;
                     }
                     if (reply.arguments().isEmpty()) return;
                     take(QString(key), reply.arguments().first());
                   });
}

}  // namespace voltaro
