/*
 * Builds a dark palette and lays it over the application's when the desktop asks for dark and the
 * theme is light. The choice is made against themePalette_, a remembered copy of the theme's
 * palette, because the application's current palette may be the dark one set here. Scheme changes
 * arrive through onChanged and theme changes through an event filter on the application; both lead
 * to apply(), which sets the palette and records whether the theme is covered.
 */
#include "glyphs/DesktopPalette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace voltaro {

QPalette darkPalette() {
  const QColor window(46, 46, 48);
  const QColor base(30, 30, 32);
  const QColor button(62, 62, 65);
  const QColor text(236, 236, 238);
  const QColor highlight(53, 132, 228);
  QPalette palette(button, window);  // the button and window colours derive the bevels
  // The disabled group gets the normal colours here too, so the dimmed ones further down have to
  // be set after this loop.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::AlternateBase, QColor(38, 38, 40));
    palette.setColor(group, QPalette::Button, button);
    palette.setColor(group, QPalette::Light, QColor(86, 86, 90));
    palette.setColor(group, QPalette::Midlight, QColor(74, 74, 77));
    palette.setColor(group, QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(group, QPalette::Dark, QColor(24, 24, 26));
    palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::ButtonText, text);
    palette.setColor(group, QPalette::BrightText, QColor(255, 105, 97));
    palette.setColor(group, QPalette::Highlight, highlight);
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
    // Light enough to read on the dark windows; Qt's pure blue is not.
    palette.setColor(group, QPalette::Link, QColor(100, 170, 255));
    palette.setColor(group, QPalette::LinkVisited, QColor(178, 148, 255));
    palette.setColor(group, QPalette::ToolTipBase, QColor(24, 24, 26));
    palette.setColor(group, QPalette::ToolTipText, text);
    // The glyphs take this as their secondary label colour through GlyphAppearance::fromPalette().
    palette.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 140));
  }
  // Disabled controls: dimmed text, flat highlight.
  const QColor dimmed(128, 128, 132);
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText, QPalette::Link,
        QPalette::LinkVisited, QPalette::ToolTipText}) {
    palette.setColor(QPalette::Disabled, role, dimmed);
  }
  palette.setColor(QPalette::Disabled, QPalette::Base, window);
  palette.setColor(QPalette::Disabled, QPalette::Button, QColor(52, 52, 55));
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 84));
  palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, QColor(255, 255, 255, 70));
  return palette;
}

// Both halves count: dark windows with dark text do not make a dark palette. darkPalette() itself
// passes, with a window lightness of 47 and a text lightness of 237.
bool isDarkPalette(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < 128 && palette.color(QPalette::WindowText).lightness() >= 128;
}

std::optional<QPalette> schemePaletteOver(ColorScheme scheme, const QPalette& themePalette) {
  if (scheme == ColorScheme::dark && !isDarkPalette(themePalette)) return darkPalette();
  return std::nullopt;
}

SchemePalette::SchemePalette(ColorSchemeSetting& scheme) : scheme_(scheme), themePalette_(QGuiApplication::palette()) {
  scheme_.onChanged = [this] { apply(); };
  QCoreApplication::instance()->installEventFilter(this);
  apply();
}

// The callback captures this object, so it is cleared before the object goes. The application may
// already be gone, hence the null check.
SchemePalette::~SchemePalette() {
  scheme_.onChanged = nullptr;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

// setPalette() raises this event as well: isSetting_ skips the one caused by apply(), which would
// otherwise re-enter it, and isOverriding_ keeps the dark palette from being stored as the
// theme's. Returning false lets the event travel on.
bool SchemePalette::eventFilter(QObject* watched, QEvent* event) {
  // The theme's palette changed on its own (a platform theme following the
  // desktop): take it as the new base and decide again.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange && !isSetting_ &&
      !isOverriding_) {
    themePalette_ = QGuiApplication::palette();
    apply();
  }
  return false;
}

void SchemePalette::apply() {
  const std::optional<QPalette> over = schemePaletteOver(scheme_.colorScheme(), themePalette_);
  // Nothing to lay over and nothing laid: the theme's palette is left untouched.
  if (!over && !isOverriding_) return;
  isSetting_ = true;
  // An empty palette hands every role back to the theme.
  QGuiApplication::setPalette(over ? *over : QPalette());
  isSetting_ = false;
  isOverriding_ = over.has_value();
  // The theme may have changed while it was covered, so its palette is read again once it shows.
  if (!isOverriding_) themePalette_ = QGuiApplication::palette();
}

}  // namespace voltaro
