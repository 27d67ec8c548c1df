#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QObject>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tray/TrayForeground.h"

namespace voltaro {

class PortalSignalRelay;

// The panel's foreground colour as the desktop shows it. GNOME's top bar is
// dark in both schemes, so white there; elsewhere the freedesktop settings
// portal's colour scheme (dark: white, light: black); without an answer the
// Qt palette's text colour. The portal is asked without blocking and
// followed through SettingChanged; replies and signals arrive on the main
// thread's Qt event loop.
class PortalTrayForeground final : public TrayForeground {
 public:
  // `currentDesktop` is XDG_CURRENT_DESKTOP; `paletteForeground` gives the Qt
  // palette's colour (asked again on every decision).
  PortalTrayForeground(const QDBusConnection& bus, std::string currentDesktop,
                       std::function<QColor()> paletteForeground);
  ~PortalTrayForeground() override;

  QColor color() const override { return color_; }
  // Asks the portal again and takes the palette anew.
  void refresh();
  // The palette changed (the application forwards QGuiApplication's signal).
  void paletteChanged() { decide(); }

 private:
  void read();
  void decide();

  QDBusConnection bus_;
  bool isGnome_;
  std::function<QColor()> paletteForeground_;
  std::unique_ptr<QObject> replies_;  // parent of pending calls; dropping it drops them
  std::unique_ptr<PortalSignalRelay> relay_;
  std::optional<std::uint32_t> colorScheme_;
  QColor color_;
};

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names GNOME.
bool isGnomeDesktop(std::string_view currentDesktop);

// The decision alone. `colorScheme` is the portal's value: 1 prefers dark,
// 2 prefers light, 0 or anything else says nothing.
QColor trayForegroundColor(bool isGnome, std::optional<std::uint32_t> colorScheme, const QColor& paletteForeground);

}  // namespace voltaro
