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

// A foreground colour and whether the desktop told it.
struct TrayForegroundChoice {
  QColor color;
  bool isKnown = true;
  bool operator==(const TrayForegroundChoice&) const = default;
};

// gtkPrefersDark (below) from $XDG_CONFIG_HOME/gtk-3.0/settings.ini and GTK_THEME.
bool readGtkPrefersDark();

// The panel's foreground colour as the desktop shows it, first that applies:
// GNOME's top bar is dark in both schemes, so white there; the freedesktop
// settings portal's colour scheme (dark: white, light: black); the colour an
// XEmbed tray showed behind its icons (dark: white, light: black); GTK's own
// settings asking for a dark theme (settings.ini, GTK_THEME): white; on KDE
// and LXQt, whose panels follow the Qt palette, its text colour. Otherwise
// the palette's text colour is only a guess (a bare sway with Waybar, trayer)
// and isKnown() says so. The portal is asked without blocking and followed
// through SettingChanged; replies and signals arrive on the main thread's Qt
// event loop.
class PortalTrayForeground final : public TrayForeground {
 public:
  // `currentDesktop` is XDG_CURRENT_DESKTOP; `paletteForeground` gives the Qt
  // palette's colour (asked again on every decision); `gtkPrefersDark` reads
  // GTK's settings (asked again on refresh).
  PortalTrayForeground(const QDBusConnection& bus, std::string currentDesktop,
                       std::function<QColor()> paletteForeground,
                       std::function<bool()> gtkPrefersDark = readGtkPrefersDark);
  ~PortalTrayForeground() override;

  QColor color() const override { return choice_.color; }
  bool isKnown() const override { return choice_.isKnown; }
  void trayBackgroundSeen(const QColor& background) override;
  // Asks the portal again and takes the palette anew.
  void refresh();
  // The palette changed (the application forwards QGuiApplication's signal).
  void paletteChanged() { decide(); }

 private:
  void read();
  void decide();

  QDBusConnection bus_;
  bool isGnome_;
  bool followsPalette_;
  std::function<QColor()> paletteForeground_;
  std::function<bool()> readGtkPrefersDark_;
  bool gtkPrefersDark_ = false;
  std::optional<QColor> trayBackground_;
  std::unique_ptr<QObject> replies_;  // parent of pending calls; dropping it drops them
  std::unique_ptr<PortalSignalRelay> relay_;
  std::optional<std::uint32_t> colorScheme_;
  TrayForegroundChoice choice_;
};

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names GNOME.
bool isGnomeDesktop(std::string_view currentDesktop);
// Whether it names a desktop whose panel follows the Qt palette (KDE, LXQt).
bool panelFollowsQtPalette(std::string_view currentDesktop);

// Whether GTK is set to a dark theme: GTK_THEME ("Adwaita:dark",
// "Adwaita-dark") or, without it, settings.ini's
// gtk-application-prefer-dark-theme or a gtk-theme-name ending in "-dark".
bool gtkPrefersDark(std::string_view settingsIni, std::string_view gtkThemeVariable);

// The decision alone, in the order the class describes. `colorScheme` is the
// portal's value: 1 prefers dark, 2 prefers light, 0 or anything else says
// nothing.
TrayForegroundChoice trayForegroundChoice(bool isGnome, std::optional<std::uint32_t> colorScheme,
                                          const std::optional<QColor>& trayBackground, bool gtkPrefersDark,
                                          bool followsPalette, const QColor& paletteForeground);

}  // namespace voltaro
