/*
 * Picks the tray's foreground colour from three inputs: the desktop's name, the portal's colour
 * scheme and the palette. A reply to a read and a SettingChanged signal both replace colorScheme_
 * and then call decide(), which works out the colour again and reports it only when it differs. On
 * GNOME the portal is neither followed nor asked, as its answer could not alter the result.
 */
#include "linux/desktop/PortalTrayForeground.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <utility>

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
  // The range is tested first because casting a double outside it to an unsigned integer is
  // undefined. The round trip then refuses fractions: 1.5 casts to 1, which is not 1.5, so the
  // answer is none.
  if (!number || *number < 0 || *number > 0xFFFFFFFF || *number != static_cast<double>(static_cast<std::uint32_t>(*number))) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*number);
}

}  // namespace

bool isGnomeDesktop(std::string_view currentDesktop) {
  std::string upper(currentDesktop);
  // Taking the byte as unsigned char matters: toupper is undefined for negative char values other
  // than EOF.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // A substring is enough for a list such as "ubuntu:GNOME".
  return upper.find("GNOME") != std::string::npos;
}

QColor trayForegroundColor(bool isGnome, std::optional<std::uint32_t> colorScheme, const QColor& paletteForeground) {
  if (isGnome) return Qt::white;
  // An empty optional equals neither constant, so a missing answer falls through to the palette.
  if (colorScheme == kPrefersDark) return Qt::white;
  if (colorScheme == kPrefersLight) return Qt::black;
  return paletteForeground.isValid() ? paletteForeground : QColor(Qt::black);
}

PortalTrayForeground::PortalTrayForeground(const QDBusConnection& bus, std::string currentDesktop,
                                           std::function<QColor()> paletteForeground)
    : bus_(bus),
      isGnome_(isGnomeDesktop(currentDesktop)),
      paletteForeground_(std::move(paletteForeground)),
      relay_(std::make_unique<PortalSignalRelay>()) {
  // Set directly, so that color() has a value from the start. The decide() reached through
  // refresh() below cannot notify anyone, since onChanged is not assigned yet.
  color_ = trayForegroundColor(isGnome_, colorScheme_, paletteForeground_ ? paletteForeground_() : QColor());
  relay_->onSettingChanged = [this](const QString& nameSpace, const QString& key, const QVariant& value) {
    if (nameSpace != kNamespace || key != kKey) return;
    // A value that is no whole number clears the scheme, which brings the palette's colour back.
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
    // The body runs before the members are destroyed, so relay_ is still alive here. The arguments
    // must match those of connect(), or the match is not removed.
    bus_.disconnect(kPortalService, kPortalPath, kPortalSettingsInterface, "SettingChanged", relay_.get(), SLOT(settingChanged(QDBusMessage)));
  }
}

void PortalTrayForeground::decide() {
  const QColor next = trayForegroundColor(isGnome_, colorScheme_, paletteForeground_ ? paletteForeground_() : QColor());
  if (next == color_) return;
  color_ = next;
  if (onChanged) onChanged();
}

void PortalTrayForeground::refresh() {
  // Replacing the parent deletes the watchers of earlier requests, so a late old reply can't
  // overwrite a newer one. The scheme already held stays in use until the new answer comes.
  replies_ = std::make_unique<QObject>();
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
