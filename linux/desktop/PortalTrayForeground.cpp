/*
 * Picks black, white or the palette's colour for tray icons by running one ordered decision over
 * the desktop name, the portal's colour scheme, the colour seen behind the tray, GTK's settings
 * and the Qt palette. The constructor makes a first choice, subscribes to portal changes and then
 * refreshes. Portal replies, portal signals, a new tray background and palette changes each store
 * their input, if they bring one, and run the decision again. Listeners are told only when the
 * resulting colour or its known flag differs from the one held.
 */
#include "linux/desktop/PortalTrayForeground.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "base/Files.h"
#include "base/Log.h"
#include "linux/desktop/PortalReduceMotion.h"
#include "linux/desktop/PortalSettings.h"
#include "linux/desktop/PortalSignalRelay.h"

namespace voltaro {
namespace {

const char* const kNamespace = "org.freedesktop.appearance";
const char* const kKey = "color-scheme";

constexpr std::uint32_t kPrefersDark = 1;
constexpr std::uint32_t kPrefersLight = 2;

const Logger& logger() {
  static const Logger instance("TrayForeground");
  return instance;
}

std::optional<std::uint32_t> colorSchemeOf(const QVariant& value) {
  const std::optional<double> number = portalNumber(value);
  // The range is tested before the cast because converting an out-of-range double to an integer is
  // undefined. The last test rejects fractions: 1.5 casts to 1, which differs from 1.5, so the
  // result is none.
  if (!number || *number < 0 || *number > 0xFFFFFFFF || *number != static_cast<double>(static_cast<std::uint32_t>(*number))) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*number);
}

}  // namespace

bool isGnomeDesktop(std::string_view currentDesktop) {
  std::string upper(currentDesktop);
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char may hold.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper.find("GNOME") != std::string::npos;
}

bool panelFollowsQtPalette(std::string_view currentDesktop) {
  std::string upper(currentDesktop);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // The names are searched in upper case because the text was raised first: "LXQt" has become
  // "LXQT" by now.
  return upper.find("KDE") != std::string::npos || upper.find("LXQT") != std::string::npos;
}

bool gtkPrefersDark(std::string_view settingsIni, std::string_view gtkThemeVariable) {
  const auto lower = [](std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
  };
  const auto trimmed = [](std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return std::string_view();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
  };
  // A non-empty variable decides alone: "Adwaita" gives false even when settings.ini asks for
  // dark.
  if (!gtkThemeVariable.empty()) {
    const std::string theme = lower(gtkThemeVariable);
    return theme.ends_with(":dark") || theme.ends_with("-dark");
  }
  bool dark = false;
  std::string_view rest = settingsIni;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a newline leaves the rest empty, which ends the loop after that line is
    // handled.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key = lower(trimmed(line.substr(0, equals)));
    const std::string value = lower(trimmed(line.substr(equals + 1)));
    // One dark setting is enough, and a later line can't undo it: a preference of 0 with the theme
    // "Adwaita-dark" still gives true.
    if (key == "gtk-application-prefer-dark-theme") dark = dark || value == "true" || value == "1";
    if (key == "gtk-theme-name") dark = dark || value.ends_with("-dark");
  }
  return dark;
}

bool readGtkPrefersDark() {
  const char* variable = std::getenv("GTK_THEME");
  std::string settings;
  if (const std::optional<std::filesystem::path> config = xdgConfigHome()) {
    // A missing or unreadable file counts as empty text, leaving GTK_THEME as the only source.
    settings = readFile(*config / "gtk-3.0" / "settings.ini").value_or("");
  }
  return gtkPrefersDark(settings, variable != nullptr ? variable : "");
}

TrayForegroundChoice trayForegroundChoice(bool isGnome, std::optional<std::uint32_t> colorScheme,
                                          const std::optional<QColor>& trayBackground, bool gtkDark,
                                          bool followsPalette, const QColor& paletteForeground) {
  if (isGnome) return {Qt::white, true};
  if (colorScheme == kPrefersDark) return {Qt::white, true};
  if (colorScheme == kPrefersLight) return {Qt::black, true};
  if (trayBackground && trayBackground->isValid()) {
    // A lightness of exactly 0.5 counts as light and gives black.
    return {trayBackground->lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black), true};
  }
  if (gtkDark) return {Qt::white, true};
  const QColor palette = paletteForeground.isValid() ? paletteForeground : QColor(Qt::black);
  return {palette, followsPalette};
}

PortalTrayForeground::PortalTrayForeground(const QDBusConnection& bus, std::string currentDesktop,
                                           std::function<QColor()> paletteForeground,
                                           std::function<bool()> gtkPrefersDark)
    : bus_(bus),
      isGnome_(isGnomeDesktop(currentDesktop)),
      followsPalette_(panelFollowsQtPalette(currentDesktop)),
      paletteForeground_(std::move(paletteForeground)),
      readGtkPrefersDark_(std::move(gtkPrefersDark)),
      relay_(std::make_unique<PortalSignalRelay>()) {
  gtkPrefersDark_ = readGtkPrefersDark_ && readGtkPrefersDark_();
  // Set directly rather than through decide(), so a colour is ready before any portal answer.
  choice_ = trayForegroundChoice(isGnome_, colorScheme_, trayBackground_, gtkPrefersDark_, followsPalette_,
                                 paletteForeground_ ? paletteForeground_() : QColor());
  relay_->onSettingChanged = [this](const QString& nameSpace, const QString& key, const QVariant& value) {
    if (nameSpace != kNamespace || key != kKey) return;
    // A value that can't be read clears the stored scheme, and the decision falls through to the
    // next source.
    colorScheme_ = colorSchemeOf(value);
    decide();
  };
  if (bus_.isConnected() && !isGnome_) {
    bus_.connect(kPortalService, kPortalPath, kPortalSettingsInterface, "SettingChanged", relay_.get(), SLOT(settingChanged(QDBusMessage)));
  }
  refresh();
}

PortalTrayForeground::~PortalTrayForeground() {
  if (bus_.isConnected() && !isGnome_) {
    bus_.disconnect(kPortalService, kPortalPath, kPortalSettingsInterface, "SettingChanged", relay_.get(), SLOT(settingChanged(QDBusMessage)));
  }
}

void PortalTrayForeground::trayBackgroundSeen(const QColor& background) {
  trayBackground_ = background;
  decide();
}

void PortalTrayForeground::decide() {
  const TrayForegroundChoice next = trayForegroundChoice(isGnome_, colorScheme_, trayBackground_, gtkPrefersDark_, followsPalette_,
                                                         paletteForeground_ ? paletteForeground_() : QColor());
  // The known flag is compared too: a guessed black that the portal then confirms still notifies.
  if (next == choice_) return;
  choice_ = next;
  if (onChanged) onChanged();
}

void PortalTrayForeground::refresh() {
  // Replacing the parent drops calls still pending, so an older answer can't overwrite a newer
  // one. The stored scheme stays in use until the new reply.
  replies_ = std::make_unique<QObject>();
  gtkPrefersDark_ = readGtkPrefersDark_ && readGtkPrefersDark_();
  decide();
  // GNOME's answer never depends on the portal.
  if (bus_.isConnected() && !isGnome_) read();
}

void PortalTrayForeground::read() {
  readPortalSetting(bus_, replies_.get(), kNamespace, kKey, logger(), [this](const QVariant& value) {
    colorScheme_ = colorSchemeOf(value);
    decide();
  });
}

}  // namespace voltaro
