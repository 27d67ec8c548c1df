/*
 * Decides whether to reduce motion from GNOME's animation switch and KDE's duration factor, both
 * read through the settings portal. Signals and the replies to refresh() meet in take(), which
 * converts the value, stores it and calls onChanged only if the decision flips. portalBool() and
 * portalNumber() do the converting and give none for what they can't read.
 */
#include "linux/desktop/PortalReduceMotion.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

#include "base/Log.h"
#include "linux/desktop/PortalSettings.h"
#include "linux/desktop/PortalSignalRelay.h"

namespace voltaro {
namespace {

const char* const kGnomeNamespace = "org.gnome.desktop.interface";
const char* const kGnomeKey = "enable-animations";
const char* const kKdeNamespace = "org.kde.kdeglobals.KDE";
const char* const kKdeKey = "AnimationDurationFactor";

const Logger& logger() {
  static const Logger instance("ReduceMotion");
  return instance;
}

QVariant unwrap(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

}  // namespace

bool reducesMotion(std::optional<bool> enableAnimations, std::optional<double> animationDurationFactor) {
  return enableAnimations == false || (animationDurationFactor && *animationDurationFactor <= 0);
}

// Text is accepted as well, ignoring case and outer spaces, so " True " counts as true; numbers
// give none.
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
    if ((nameSpace == kGnomeNamespace && key == kGnomeKey) || (nameSpace == kKdeNamespace && key == kKdeKey)) {
      take(key, value);
    }
  };
  if (bus_.isConnected()) {
    bus_.connect(kPortalService, kPortalPath, kPortalSettingsInterface, "SettingChanged", relay_.get(), SLOT(settingChanged(QDBusMessage)));
  }
  refresh();
}

PortalReduceMotion::~PortalReduceMotion() {
  // Disconnected before the members go, since the relay's handler uses this object.
  if (bus_.isConnected()) {
    bus_.disconnect(kPortalService, kPortalPath, kPortalSettingsInterface, "SettingChanged", relay_.get(),
                    SLOT(settingChanged(QDBusMessage)));
  }
}

void PortalReduceMotion::take(const QString& key, const QVariant& value) {
  // Taken before the store, so that the old and new decisions can be compared.
  const bool before = reducesMotion();
  if (key == kGnomeKey) {
    enableAnimations_ = portalBool(value);
  } else {
    animationDurationFactor_ = portalNumber(value);
  }
  if (reducesMotion() != before && onChanged) onChanged();
}

bool PortalReduceMotion::reducesMotion() const {
  // Qualified because the member of the same name hides the free function.
  return voltaro::reducesMotion(enableAnimations_, animationDurationFactor_);
}

void PortalReduceMotion::refresh() {
  // Pending calls go with their old parent, so late replies to an earlier refresh aren't taken.
  replies_ = std::make_unique<QObject>();
  if (!bus_.isConnected()) return;
  read(kGnomeNamespace, kGnomeKey);
  read(kKdeNamespace, kKdeKey);
}

void PortalReduceMotion::read(const char* nameSpace, const char* key) {
  readPortalSetting(bus_, replies_.get(), nameSpace, key, logger(),
                    [this, key](const QVariant& value) { take(QString(key), value); });
}

}  // namespace voltaro
