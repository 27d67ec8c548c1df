/*
 * Checks how a reduce-motion flag is derived from GNOME's enable-animations and KDE's
 * AnimationDurationFactor: on plain values, on values wrapped in D-Bus variants, and through
 * PortalReduceMotion on a private bus. The bus tests script the answers first, build the reader,
 * and pump the event loop until the flag flips. A changed answer is fetched with refresh(), while
 * a signalled change is taken without it.
 */
#include "linux/desktop/PortalReduceMotion.h"

#include <gtest/gtest.h>

#include "tests/linux/desktop/MockPortal.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <functional>
#include <memory>

namespace voltaro {
namespace {

// Puts `value` inside the given number of variant layers: 0 returns it as it is, and 2 gives a
// variant within a variant.
QVariant wrapped(const QVariant& value, int times) {
  QVariant result = value;
  for (int i = 0; i < times; ++i) result = QVariant::fromValue(QDBusVariant(result));
  return result;
}

TEST(PortalReduceMotionTest, EitherDesktopSettingTurnsItOn) {
  struct Case {
    std::optional<bool> enableAnimations;
    std::optional<double> factor;
    bool reduces;
  };
  // One setting is enough: {true, 0.0} reduces motion although animations are enabled. A factor of
  // 0.25 shortens animations but does not count; the factor that does is 0. Missing settings leave
  // the flag off.
  const Case cases[] = {{std::nullopt, std::nullopt, false}, {true, std::nullopt, false}, {false, std::nullopt, true},
                        {std::nullopt, 1.0, false},          {std::nullopt, 0.0, true},   {true, 0.0, true},
                        {std::nullopt, 0.25, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(reducesMotion(c.enableAnimations, c.factor), c.reduces)
        << c.enableAnimations.value_or(2) << " " << c.factor.value_or(-1);
  }
}

TEST(PortalReduceMotionTest, ValuesAreUnwrappedFromNestedVariants) {
  for (int depth : {0, 1, 2}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(portalBool(wrapped(false, depth)), false);
    // Text that spells a boolean or a number is accepted as well, at each depth.
    EXPECT_EQ(portalBool(wrapped(QString("true"), depth)), true);
    EXPECT_EQ(portalNumber(wrapped(0.0, depth)), 0.0);
    EXPECT_EQ(portalNumber(wrapped(QString("0.5"), depth)), 0.5);
  }
  // A value of another kind counts as no answer and is not converted: 3 is not taken as true, nor
  // true as the number 1.
  EXPECT_EQ(portalBool(QVariant(QString("maybe"))), std::nullopt);
  EXPECT_EQ(portalBool(QVariant(3)), std::nullopt);
  EXPECT_EQ(portalNumber(QVariant(QString("fast"))), std::nullopt);
  EXPECT_EQ(portalNumber(QVariant(true)), std::nullopt);
  EXPECT_EQ(portalNumber(QVariant()), std::nullopt);
}

using PortalReduceMotionBusTest = testing::MockPortalTest;

constexpr const char* kNotFound = testing::kPortalNotFound;

TEST_F(PortalReduceMotionBusTest, FollowsGnomeAndKdeThroughReadOne) {
  // Every key but enable-animations raises an error, so the flag has to come from that one answer.
  // The joined string is a temporary that lives until addMethod() returns, which keeps c_str()
  // valid for the call.
  addMethod("ReadOne", (std::string("if args[1] == 'enable-animations':\n  ret = dbus.Boolean(False)\nelse:\n  ") +
                        kNotFound).c_str());
  PortalReduceMotion setting(*bus_);
  int changes = 0;
  setting.onChanged = [&] { ++changes; };
  EXPECT_FALSE(setting.reducesMotion());  // nothing answered yet
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
  EXPECT_EQ(changes, 1);

  // Redefining the method sends no signal, so the reader learns of the new answers only through
  // refresh(). Enabled animations and a factor of 1.0 both leave motion alone.
  addMethod("ReadOne", "ret = dbus.Boolean(True) if args[1] == 'enable-animations' else dbus.Double(1.0)");
  setting.refresh();
  ASSERT_TRUE(waitFor([&] { return !setting.reducesMotion(); }));

  // Animations stay enabled, so the factor of 0.0 has to turn the flag on by itself.
  addMethod("ReadOne", "ret = dbus.Boolean(True) if args[1] == 'enable-animations' else dbus.Double(0.0)");
  setting.refresh();
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
}

TEST_F(PortalReduceMotionBusTest, FallsBackToTheOldReadWithItsDoubleVariant) {
  // The factor of 1.0 does not reduce motion, so the flag can only come from the False under its
  // extra variant layer.
  addMethod("Read", "ret = dbus.Boolean(False, variant_level=1) if args[1] == 'enable-animations' else dbus.Double(1.0, variant_level=1)");
  PortalReduceMotion setting(*bus_);
  EXPECT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
}

TEST_F(PortalReduceMotionBusTest, FollowsChangesSignalledLater) {
  addMethod("ReadOne", kNotFound);  // so no late answer can overwrite a change
  PortalReduceMotion setting(*bus_);
  int changes = 0;
  setting.onChanged = [&] { ++changes; };
  emitSettingChanged("org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.0);
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
  emitSettingChanged("org.kde.kdeglobals.KDE", "AnimationDurationFactor", 0.5);
  ASSERT_TRUE(waitFor([&] { return !setting.reducesMotion(); }));
  // Other keys leave it alone; a later GNOME change is taken.
  emitSettingChanged("org.gnome.desktop.interface", "color-scheme", QString("prefer-dark"));
  emitSettingChanged("org.gnome.desktop.interface", "enable-animations", false);
  // Signals from one sender arrive in order, so once this change is seen the unrelated key before
  // it has been handled too.
  ASSERT_TRUE(waitFor([&] { return setting.reducesMotion(); }));
  // The three changes are on at factor 0.0, off at 0.5 and on again when animations are disabled.
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace voltaro
