#pragma once

#include <QObject>
#include <QPalette>
#include <optional>

#include "glyphs/ColorScheme.h"

namespace voltaro {

// A full dark palette for stock widgets and our own views: every colour role
// in the active, inactive and disabled groups.
QPalette darkPalette();

// Whether a palette draws light text on dark windows.
bool isDarkPalette(const QPalette& palette);

// The palette to lay over the theme's, if any: ours when the scheme says dark
// and the theme's palette is light. A theme that is dark already says more
// and is kept; with a light or no preference the theme's palette stands.
std::optional<QPalette> schemePaletteOver(ColorScheme scheme, const QPalette& themePalette);

// Keeps the application's palette in step with the desktop's colour scheme:
// set at construction and after every change of the scheme. The theme's own
// palette (Qt's or its platform theme's) is what the application had before,
// taken again whenever it changes while ours is not laid over it. Needs a
// QGuiApplication; main thread only.
class SchemePalette final : public QObject {
 public:
  explicit SchemePalette(ColorSchemeSetting& scheme);  // takes scheme.onChanged
  ~SchemePalette() override;

  bool isOverridingTheme() const { return isOverriding_; }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void apply();

  ColorSchemeSetting& scheme_;  // non-owned
  QPalette themePalette_;
  bool isOverriding_ = false;
  bool isSetting_ = false;
};

}  // namespace voltaro
