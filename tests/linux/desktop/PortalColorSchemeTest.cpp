/*
 * Checks how a dark or light scheme is derived from the portal's appearance value and the GTK
 * theme name, first on plain values and then through PortalColorScheme on a private bus. The bus
 * tests script the answers before building the reader and pump the event loop until the scheme
 * moves. Counting onChanged shows that it reports a changed result and not each signal.
 */
#include "linux/desktop/PortalColorScheme.h"

#include <gtest/gtest.h>

#include <QDBusVariant>

#include "tests/linux/desktop/MockPortal.h"

namespace voltaro {
namespace {

TEST(PortalColorSchemeTest, TheAppearanceKeyThenADarkGtkTheme) {
  struct Case {
    std::optional<std::uint32_t> appearance;
    std::optional<QString> gtkTheme;
    ColorScheme expected;
  };
  // Appearance 1 is dark and 2 is light, while 0, 7 and a missing value state no preference.
  // "Arc-Dark" and "Adwaita:dark" count as dark but "Darkroom" does not, so finding the letters
  // somewhere in the theme name is not enough.
  const Case cases[] = {
      {1, std::nullopt, ColorScheme::dark},
      {2, std::nullopt, ColorScheme::light},
      {0, std::nullopt, ColorScheme::noPreference},
      {std::nullopt, std::nullopt, ColorScheme::noPreference},
      {7, std::nullopt, ColorScheme::noPreference},
      // Where the portal prefers nothing, GTK's dark variants say dark.
      {0, "Adwaita-dark", ColorScheme::dark},
      {std::nullopt, "Arc-Dark", ColorScheme::dark},
      {std::nullopt, "Adwaita:dark", ColorScheme::dark},
      {std::nullopt, "Greybird", ColorScheme::noPreference},
      {std::nullopt, "Darkroom", ColorScheme::noPreference},
      // A stated preference says more than the theme's name.
      {2, "Adwaita-dark", ColorScheme::light},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.appearance.value_or(99)) + " " + c.gtkTheme.value_or("-").toStdString());
    EXPECT_EQ(colorSchemeOf(c.appearance, c.gtkTheme), c.expected);
  }
  EXPECT_EQ(portalColorSchemeValue(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))), 1u);
  // Values of the wrong kind are dropped, not converted: 1.5 must not be cut down to 1, which
  // would mean dark.
  EXPECT_EQ(portalColorSchemeValue(QVariant(1.5)), std::nullopt);
  EXPECT_EQ(portalColorSchemeValue(QVariant(-1)), std::nullopt);
  EXPECT_EQ(portalColorSchemeValue(QVariant(QString("dark"))), std::nullopt);
}

using PortalColorSchemeBusTest = testing::MockPortalTest;

TEST_F(PortalColorSchemeBusTest, ReadsTheSchemeAndFollowsItsChanges) {
  // The theme answer "Adwaita" is not a dark variant, so dark can only come from the appearance
  // value 1.
  addMethod("ReadOne", "ret = dbus.UInt32(1) if args[0] == 'org.freedesktop.appearance' else dbus.String('Adwaita')");
  PortalColorScheme scheme(*bus_);
  int changes = 0;
  // Set after construction and still in time, because the replies are handled only once waitFor()
  // runs the event loop.
  scheme.onChanged = [&] { ++changes; };
  EXPECT_EQ(scheme.colorScheme(), ColorScheme::noPreference);  // nothing answered yet
  ASSERT_TRUE(waitFor([&] { return scheme.colorScheme() == ColorScheme::dark; }));
  EXPECT_EQ(changes, 1);

  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
  ASSERT_TRUE(waitFor([&] { return scheme.colorScheme() == ColorScheme::light; }));
  // Another namespace's key is not ours; a dark GTK theme counts once the
  // portal prefers nothing.
  emitSettingChanged("org.kde.kdeglobals.General", "color-scheme", QVariant::fromValue(1u));
  emitSettingChanged("org.gnome.desktop.interface", "gtk-theme", QString("Adwaita-dark"));
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(0u));
  ASSERT_TRUE(waitFor([&] { return scheme.colorScheme() == ColorScheme::dark; }));
  // The three changes are to dark, to light and back to dark. The dark theme adds none when it
  // arrives, because light is still stated then; it takes effect when the value drops to 0.
  EXPECT_EQ(changes, 3);
}

TEST_F(PortalColorSchemeBusTest, FallsBackToTheOldReadAndLeavesNoPreferenceWithoutAnAnswer) {
  // Only Read is defined at this point, so the value must come through the older call;
  // variant_level=1 adds a variant layer that has to be unwrapped.
  addMethod("Read", "ret = dbus.UInt32(1, variant_level=1) if args[0] == 'org.freedesktop.appearance' else 0");
  PortalColorScheme old(*bus_);
  ASSERT_TRUE(waitFor([&] { return old.colorScheme() == ColorScheme::dark; }));

  // A portal without the keys leaves no preference until a change is signalled.
  addMethod("ReadOne", testing::kPortalNotFound);
  PortalColorScheme unanswered(*bus_);
  int changes = 0;
  unanswered.onChanged = [&] { ++changes; };
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
  ASSERT_TRUE(waitFor([&] { return unanswered.colorScheme() == ColorScheme::dark; }));
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace voltaro
