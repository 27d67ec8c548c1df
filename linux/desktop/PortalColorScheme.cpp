/*
 * Keeps the portal's two colour answers and derives one scheme from them. The constructor connects
 * the change signal before refresh() asks for the current values, so a change in between isn't
 * missed. Replies and signals both end in take(), which stores the value and calls onChanged only
 * when the derived scheme differs.
 */
#include "linux/desktop/PortalColorScheme.h"

#include <QDBusVariant>

#include "base/Log.h"
#include "linux/desktop/PortalReduceMotion.h"
#include "linux/desktop/PortalSettings.h"
#include "linux/desktop/PortalSignalRelay.h"

namespace voltaro {
namespace {

const char* const kAppearanceNamespace = "org.freedesktop.appearance";
const char* const kAppearanceKey = "color-scheme";
const char* const kGnomeNamespace = "org.gnome.desktop.interface";
const char* const kGtkThemeKey = "gtk-theme";

constexpr std::uint32_t kPrefersDark = 1;
constexpr std::uint32_t kPrefersLight = 2;

const Logger& logger() {
  static const Logger instance("ColorScheme");
  return instance;
}

// Variants may be nested, so they are unwrapped until a plain value is left; anything but a string
// gives none.
std::optional<QString> portalText(QVariant value) {
  while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  if (value.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  return value.toString();
}

}  // namespace

// An explicit preference wins over the theme name: 2 with "Adwaita-dark" is light, while 0 or no
// answer with the same theme is dark.
ColorScheme colorSchemeOf(std::optional<std::uint32_t> appearance, const std::optional<QString>& gtkTheme) {
  if (appearance == kPrefersDark) return ColorScheme::dark;
  if (appearance == kPrefersLight) return ColorScheme::light;
  // GTK's dark variants are named "<theme>-dark" (or ":dark" in GTK_THEME).
  if (gtkTheme) {
    const QString name = gtkTheme->trimmed().toLower();
    if (name.endsWith("-dark") || name.endsWith(":dark")) return ColorScheme::dark;
  }
  return ColorScheme::noPreference;
}

std::optional<std::uint32_t> portalColorSchemeValue(const QVariant& value) {
  const std::optional<double> number = portalNumber(value);
  // The range is checked before the cast, which is undefined for values that don't fit. Comparing
  // after the cast rejects fractions: 1.5 becomes 1 and no longer matches.
  if (!number || *number < 0 || *number > 0xFFFFFFFF ||
      *number != static_cast<double>(static_cast<std::uint32_t>(*number))) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*number);
}

PortalColorScheme::PortalColorScheme(const QDBusConnection& bus)
    : bus_(bus), relay_(std::make_unique<PortalSignalRelay>()) {
  relay_->onSettingChanged = [this](const QString& nameSpace, const QString& key, const QVariant& value) {
    if ((nameSpace == kAppearanceNamespace && key == kAppearanceKey) ||
        (nameSpace == kGnomeNamespace && key == kGtkThemeKey)) {
      take(key, value);
    }
  };
  if (bus_.isConnected()) {
    bus_.connect(kPortalService, kPortalPath, kPortalSettingsInterface, "SettingChanged", relay_.get(),
                 SLOT(settingChanged(QDBusMessage)));
  }
  refresh();
}

PortalColorScheme::~PortalColorScheme() {
  if (bus_.isConnected()) {
    bus_.disconnect(kPortalService, kPortalPath, kPortalSettingsInterface, "SettingChanged", relay_.get(),
                    SLOT(settingChanged(QDBusMessage)));
  }
}

ColorScheme PortalColorScheme::colorScheme() const { return colorSchemeOf(appearance_, gtkTheme_); }

// An unreadable value clears the one held. A new GTK theme while the appearance is 1 leaves the
// scheme dark, so nobody is notified.
void PortalColorScheme::take(const QString& key, const QVariant& value) {
  const ColorScheme before = colorScheme();
  if (key == kAppearanceKey) {
    appearance_ = portalColorSchemeValue(value);
  } else {
    gtkTheme_ = portalText(value);
  }
  if (colorScheme() != before && onChanged) onChanged();
}

void PortalColorScheme::refresh() {
  // Replacing the parent drops calls still pending, so an old reply can't overwrite a newer one.
  // The held values stay until new answers arrive.
  replies_ = std::make_unique<QObject>();
  if (!bus_.isConnected()) return;
  read(kAppearanceNamespace, kAppearanceKey);
  read(kGnomeNamespace, kGtkThemeKey);
}

void PortalColorScheme::read(const char* nameSpace, const char* key) {
  // The callback keeps the bare `key` pointer until the reply comes, so callers must pass strings
  // that live that long, as the constants here do.
  readPortalSetting(bus_, replies_.get(), nameSpace, key, logger(),
                    [this, key](const QVariant& value) { take(QString(key), value); });
}

}  // namespace voltaro
