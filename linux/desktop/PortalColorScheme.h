#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>

#include "glyphs/ColorScheme.h"

namespace voltaro {

class PortalSignalRelay;

// The desktop's colour scheme through the freedesktop settings portal:
// "org.freedesktop.appearance" "color-scheme" (1 prefers dark, 2 prefers
// light, 0 no preference); where that says nothing, a GTK theme named as a
// dark variant ("org.gnome.desktop.interface" "gtk-theme", "Adwaita-dark")
// says dark. Asked without blocking and followed through SettingChanged;
// replies and signals arrive on the main thread's Qt event loop.
class PortalColorScheme final : public ColorSchemeSetting {
 public:
  explicit PortalColorScheme(const QDBusConnection& bus);
  ~PortalColorScheme() override;

  ColorScheme colorScheme() const override;
  // Asks the portal again; the answers replace the ones held.
  void refresh();

 private:
  void read(const char* nameSpace, const char* key);
  void take(const QString& key, const QVariant& value);

  QDBusConnection bus_;
  std::unique_ptr<QObject> replies_;  // parent of pending calls; dropping it drops them
  std::unique_ptr<PortalSignalRelay> relay_;
  std::optional<std::uint32_t> appearance_;
  std::optional<QString> gtkTheme_;
};

// The decision alone, from the portal's two answers as they came.
ColorScheme colorSchemeOf(std::optional<std::uint32_t> appearance, const std::optional<QString>& gtkTheme);

// The portal's "color-scheme" value, unwrapped; nothing for anything but a
// whole number in range.
std::optional<std::uint32_t> portalColorSchemeValue(const QVariant& value);

}  // namespace voltaro
