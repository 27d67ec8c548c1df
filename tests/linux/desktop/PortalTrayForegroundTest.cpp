/*
 * Checks how the tray icon's foreground colour is chosen and kept current. The first two tests
 * feed tables of cases to free functions; the bus tests run PortalTrayForeground against a mock
 * portal whose ReadOne and Read methods are scripted as short Python snippets. There the colour
 * starts from the palette callback, and the portal's answers and change signals come in while
 * waitFor runs, so a colour that depends on them is expected only after a wait.
 */
#include "linux/desktop/PortalTrayForeground.h"

#include <gtest/gtest.h>

#include "tests/linux/desktop/MockPortal.h"

namespace voltaro {
namespace {

// The rows pin an order of precedence. Scheme 1 gives white and 2 gives black; 0, an unknown 7 or
// no scheme at all decides nothing and falls through, so XFCE with 0 and a dark GTK is still
// white.
TEST(PortalTrayForegroundTest, GnomeThenTheColourSchemeThenGtkThenThePalette) {
  // Neither white nor black, so a fall-through to the palette cannot pass for a decision made
  // earlier.
  const QColor palette(120, 130, 140);
  struct Case {
    const char* desktop;
    std::optional<std::uint32_t> scheme;
    bool gtkDark;
    QColor expected;
    // False where the palette's colour is returned without a reason to believe the panel follows
    // it.
    bool isKnown;
    std::optional<QColor> trayBackground = std::nullopt;
  };
  // The foreground contrasts with the bar behind it: 0x22 calls for white, 0xf2 for black.
  const QColor darkBar(0x22, 0x22, 0x22), lightBar(0xf2, 0xf2, 0xf2);
  const Case cases[] = {
      {"GNOME", 2, false, Qt::white, true},
      {"ubuntu:GNOME", std::nullopt, false, Qt::white, true},
      {"KDE", 1, false, Qt::white, true},
      {"KDE", 2, true, Qt::black, true},
      {"", 2, false, Qt::black, true},
      // An XEmbed tray's background, after the portal, before GTK.
      {"", std::nullopt, false, Qt::white, true, darkBar},
      {"sway", std::nullopt, true, Qt::black, true, lightBar},
      {"KDE", 1, false, Qt::white, true, lightBar},
      // GTK asks for a dark theme: white, whatever the palette.
      {"sway", std::nullopt, true, Qt::white, true},
      {"XFCE", 0, true, Qt::white, true},
      // KDE's and LXQt's panels follow the palette.
      {"KDE", 7, false, palette, true},
      {"LXQt", std::nullopt, false, palette, true},
      // Elsewhere the palette is a guess.
      {"XFCE", 0, false, palette, false},
      {"sway", std::nullopt, false, palette, false},
  };
  for (const Case& c : cases) {
    // 99 stands for "no scheme" in the failure message.
    SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(c.scheme.value_or(99)) + (c.gtkDark ? " dark" : ""));
    // The desktop's name enters only through the two predicates; the choice itself sees plain
    // flags.
    EXPECT_EQ(trayForegroundChoice(isGnomeDesktop(c.desktop), c.scheme, c.trayBackground, c.gtkDark,
                                   panelFollowsQtPalette(c.desktop), palette),
              (TrayForegroundChoice{c.expected, c.isKnown}));
  }
  // The name is a colon-separated list, and one GNOME entry in it is enough.
  EXPECT_TRUE(isGnomeDesktop("GNOME-Flashback:GNOME"));
  EXPECT_FALSE(isGnomeDesktop("KDE"));
  EXPECT_FALSE(isGnomeDesktop("X-Cinnamon"));
  // No palette colour to go by: black, a guess.
  EXPECT_EQ(trayForegroundChoice(false, std::nullopt, std::nullopt, false, false, QColor()),
            (TrayForegroundChoice{Qt::black, false}));
}

// Spaces around the equals sign and a trailing carriage return do not matter. A theme counts as
// dark by its "-dark" ending, so Arc-Dark does and Darkish does not.
TEST(PortalTrayForegroundTest, GtkPrefersDarkFromItsVariableOrItsSettings) {
  struct Case {
    const char* settings;
    const char* variable;
    bool dark;
  };
  const Case cases[] = {
      {"", "", false},
      {"[Settings]\ngtk-application-prefer-dark-theme=1\n", "", true},
      {"[Settings]\ngtk-application-prefer-dark-theme = true\r\n", "", true},
      {"[Settings]\ngtk-application-prefer-dark-theme=0\ngtk-theme-name=Adwaita\n", "", false},
      {"[Settings]\ngtk-theme-name=Arc-Dark\n", "", true},
      {"[Settings]\ngtk-theme-name=Darkish\n", "", false},
      // The variable wins over the file.
      {"[Settings]\ngtk-theme-name=Arc-Dark\n", "Adwaita", false},
      {"", "Adwaita:dark", true},
      {"", "Adwaita-dark", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + "|" + c.variable);
    EXPECT_EQ(gtkPrefersDark(c.settings, c.variable), c.dark);
  }
}

using PortalTrayForegroundBusTest = testing::MockPortalTest;

// GTK's settings left out of the bus tests.
const std::function<bool()> kNoGtkDark = [] { return false; };

TEST_F(PortalTrayForegroundBusTest, TakesTheSchemeAndFollowsItsChanges) {
  addMethod("ReadOne", "ret = dbus.UInt32(1) if args[0] == 'org.freedesktop.appearance' else 0");
  QColor palette(Qt::darkBlue);
  // The palette is captured by reference, so the assignment further down changes what the callback
  // returns.
  PortalTrayForeground foreground(*bus_, "KDE", [&] { return palette; }, kNoGtkDark);
  int changes = 0;
  foreground.onChanged = [&] { ++changes; };
  EXPECT_EQ(foreground.color(), QColor(Qt::darkBlue));  // nothing answered yet
  ASSERT_TRUE(waitFor([&] { return foreground.color() == QColor(Qt::white); }));
  EXPECT_EQ(changes, 1);

  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
  ASSERT_TRUE(waitFor([&] { return foreground.color() == QColor(Qt::black); }));
  // Other keys are not ours; "no preference" hands over to the palette.
  emitSettingChanged("org.gnome.desktop.interface", "color-scheme", QString("prefer-dark"));
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(0u));
  ASSERT_TRUE(waitFor([&] { return foreground.color() == QColor(Qt::darkBlue); }));
  // White, black, then the palette's blue make three. The foreign key's signal was sent before the
  // last one, so it would have been counted by now.
  EXPECT_EQ(changes, 3);

  palette = Qt::darkRed;
  // Nothing watches the variable: the palette is read again on this call, and the new colour is
  // there at once, without a wait.
  foreground.paletteChanged();
  EXPECT_EQ(foreground.color(), QColor(Qt::darkRed));
  EXPECT_EQ(changes, 4);
}

TEST_F(PortalTrayForegroundBusTest, FallsBackToTheOldReadAndToThePalette) {
  // Only the old method is scripted, so ReadOne fails first. Read's number comes wrapped in a
  // variant of its own, which has to be unpacked.
  addMethod("Read", "ret = dbus.UInt32(2, variant_level=1)");
  PortalTrayForeground foreground(*bus_, "XFCE", [] { return QColor(Qt::white); }, kNoGtkDark);
  EXPECT_EQ(foreground.color(), QColor(Qt::white));
  // The palette is white here, so black can only have come from Read's 2.
  ASSERT_TRUE(waitFor([&] { return foreground.color() == QColor(Qt::black); }));

  // A portal without the key leaves the palette until a change is signalled.
  addMethod("ReadOne", testing::kPortalNotFound);
  PortalTrayForeground unanswered(*bus_, "XFCE", [] { return QColor(Qt::gray); }, kNoGtkDark);
  EXPECT_EQ(unanswered.color(), QColor(Qt::gray));
  EXPECT_FALSE(unanswered.isKnown());
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
  ASSERT_TRUE(waitFor([&] { return unanswered.color() == QColor(Qt::white); }));
  EXPECT_TRUE(unanswered.isKnown());

  // GTK's settings are read again on refresh.
  bool gtkDark = false;
  // "sway" has no panel known to follow the palette, so until GTK asks for dark the black is a
  // guess.
  PortalTrayForeground gtk(*bus_, "sway", [] { return QColor(Qt::black); }, [&] { return gtkDark; });
  EXPECT_FALSE(gtk.isKnown());
  gtkDark = true;
  gtk.refresh();
  EXPECT_EQ(gtk.color(), QColor(Qt::white));
  EXPECT_TRUE(gtk.isKnown());
  // A light XEmbed tray seen behind the icon comes before GTK's word.
  gtk.trayBackgroundSeen(QColor(0xf2, 0xf2, 0xf2));
  EXPECT_EQ(gtk.color(), QColor(Qt::black));
}

TEST_F(PortalTrayForegroundBusTest, GnomeIsWhiteWhateverThePortalSays) {
  // Scheme 2 and the palette both say black, so white can only come from the GNOME rule.
  addMethod("ReadOne", "ret = dbus.UInt32(2)");
  PortalTrayForeground foreground(*bus_, "ubuntu:GNOME", [] { return QColor(Qt::black); }, kNoGtkDark);
  int changes = 0;
  foreground.onChanged = [&] { ++changes; };
  // A second, non-GNOME reader shows the answer and the change went out.
  PortalTrayForeground other(*bus_, "KDE", [] { return QColor(Qt::white); }, kNoGtkDark);
  ASSERT_TRUE(waitFor([&] { return other.color() == QColor(Qt::black); }));
  // Each change is waited for on the other reader; by the end the signals have gone round the bus,
  // and a count of zero means they were ignored, not late.
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
  ASSERT_TRUE(waitFor([&] { return other.color() == QColor(Qt::white); }));
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
  ASSERT_TRUE(waitFor([&] { return other.color() == QColor(Qt::black); }));
  EXPECT_EQ(foreground.color(), QColor(Qt::white));
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace voltaro
