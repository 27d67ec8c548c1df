/*
 * Checks how the tray's foreground colour is chosen: white on GNOME, elsewhere white or black by
 * the portal's colour scheme, and the palette's colour when no scheme is stated. The first test
 * passes these inputs straight to trayForegroundColor(). The bus tests give PortalTrayForeground a
 * desktop name and a palette callback, then send answers and signals and wait for color() to move,
 * counting onChanged to tell a new colour from an ignored signal.
 */
#include "linux/desktop/PortalTrayForeground.h"

#include <gtest/gtest.h>

#include "tests/linux/desktop/MockPortal.h"

namespace voltaro {
namespace {

TEST(PortalTrayForegroundTest, GnomeThenTheColourSchemeThenThePalette) {
  const QColor palette(120, 130, 140);
  struct Case {
    const char* desktop;
    std::optional<std::uint32_t> scheme;
    QColor expected;
  };
  // The colour contrasts with the scheme: 1, dark, gives white and 2, light, gives black.
  // {"GNOME", 2} is white all the same because the desktop is decided first. 0, 7 and a missing
  // value fall through to the palette, whose 120, 130, 140 can be confused with neither.
  const Case cases[] = {
      {"GNOME", 2, Qt::white},          {"ubuntu:GNOME", std::nullopt, Qt::white},
      {"KDE", 1, Qt::white},            {"KDE", 2, Qt::black},
      {"XFCE", 0, palette},             {"sway", std::nullopt, palette},
      {"KDE", 7, palette},              {"", 2, Qt::black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(c.scheme.value_or(99)));
    EXPECT_EQ(trayForegroundColor(isGnomeDesktop(c.desktop), c.scheme, palette), c.expected);
  }
  // GNOME is the second entry of this list, so the entries after the first count too.
  EXPECT_TRUE(isGnomeDesktop("GNOME-Flashback:GNOME"));
  EXPECT_FALSE(isGnomeDesktop("KDE"));
  EXPECT_FALSE(isGnomeDesktop("X-Cinnamon"));
  // No palette colour to go by: black.
  EXPECT_EQ(trayForegroundColor(false, std::nullopt, QColor()), QColor(Qt::black));
}

using PortalTrayForegroundBusTest = testing::MockPortalTest;

TEST_F(PortalTrayForegroundBusTest, TakesTheSchemeAndFollowsItsChanges) {
  addMethod("ReadOne", "ret = dbus.UInt32(1) if args[0] == 'org.freedesktop.appearance' else 0");
  // Captured by reference below, so assigning a new colour changes what the callback returns.
  QColor palette(Qt::darkBlue);
  PortalTrayForeground foreground(*bus_, "KDE", [&] { return palette; });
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
  // The three changes are to white, to black and to the palette's dark blue; the GNOME key sent in
  // between adds none.
  EXPECT_EQ(changes, 3);

  palette = Qt::darkRed;
  // The reader has to be told to ask the callback again. The new colour and the fourth change are
  // there at once, without the event loop running in between.
  foreground.paletteChanged();
  EXPECT_EQ(foreground.color(), QColor(Qt::darkRed));
  EXPECT_EQ(changes, 4);
}

TEST_F(PortalTrayForegroundBusTest, FallsBackToTheOldReadAndToThePalette) {
  addMethod("Read", "ret = dbus.UInt32(2, variant_level=1)");
  // The palette is white, so black can only come from the answer 2 read through the older call.
  PortalTrayForeground foreground(*bus_, "XFCE", [] { return QColor(Qt::white); });
  EXPECT_EQ(foreground.color(), QColor(Qt::white));
  ASSERT_TRUE(waitFor([&] { return foreground.color() == QColor(Qt::black); }));

  // A portal without the key leaves the palette until a change is signalled.
  addMethod("ReadOne", testing::kPortalNotFound);
  // Gray is neither of the scheme colours, so a later white shows that the signal was taken.
  PortalTrayForeground unanswered(*bus_, "XFCE", [] { return QColor(Qt::gray); });
  EXPECT_EQ(unanswered.color(), QColor(Qt::gray));
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
  ASSERT_TRUE(waitFor([&] { return unanswered.color() == QColor(Qt::white); }));
}

TEST_F(PortalTrayForegroundBusTest, GnomeIsWhiteWhateverThePortalSays) {
  addMethod("ReadOne", "ret = dbus.UInt32(2)");
  // The light scheme and this palette would both give black, so white can only come from the GNOME
  // rule.
  PortalTrayForeground foreground(*bus_, "ubuntu:GNOME", [] { return QColor(Qt::black); });
  int changes = 0;
  foreground.onChanged = [&] { ++changes; };
  // A second, non-GNOME reader shows the answer and the change went out.
  PortalTrayForeground other(*bus_, "KDE", [] { return QColor(Qt::white); });
  ASSERT_TRUE(waitFor([&] { return other.color() == QColor(Qt::black); }));
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
  ASSERT_TRUE(waitFor([&] { return other.color() == QColor(Qt::white); }));
  emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
  ASSERT_TRUE(waitFor([&] { return other.color() == QColor(Qt::black); }));
  // The last scheme sent was light, which turned `other` black; here the colour never moved, so
  // onChanged must not have fired for the answer or for either signal.
  EXPECT_EQ(foreground.color(), QColor(Qt::white));
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace voltaro
