/*
 * Checks the rules that turn a battery reading, the low power flag and the stored settings into
 * what the tray shows. They are called directly with tables of cases, without an event loop or a
 * fixture. One group covers the image, one the reading of settings from the defaults store, and
 * one the lines of the tooltip.
 */
#include "tray/MenuBarRules.h"

#include <gtest/gtest.h>

#include "base/UserDefaults.h"

namespace voltaro {
namespace {

using State = ChargeState;
using Tint = MenuBarTint;
using Glyph = MenuBarGlyph;
using Percent = PercentageSetting;

// The cases fix the order in which a tint is chosen: low power gives yellow, then charging,
// plugged in or full gives green, then a level below 20 gives red, otherwise there is none. So 19
// on battery is red, 20 is untinted, and 19 with low power is yellow.
TEST(MenuBarImageTest, TintTitleTemplateAndBolt) {
  struct Case {
    const char* name;
    std::int64_t level;
    State state;
    bool lowPower;
    Percent percentage;
    // The setting alone does not show a bolt. The state must be one with power attached as well,
    // so on battery and unknown give none even when this is true.
    bool boltSetting;
    Tint tint;
    // Empty unless the percentage is shown outside. It is built from the level as reported, so 105
    // reads "105%" and -3 reads "-3%".
    const char* title;
    bool bolt;
    Glyph glyph;
    // What the glyph is given to draw. For the battery icon the level is clamped to 0 to 100, and
    // the state becomes on battery when no bolt shows: 105 plugged in without the bolt is drawn as
    // 100 on battery. The glyph with the number keeps the reading as it came.
    BatteryReading drawn;  // updatedAt is always 7
  };
  const Case cases[] = {
      {"low on battery", 5, State::onBattery, false, Percent::outside, true, Tint::red, "5%", false, Glyph::batteryIcon,
       {5, State::onBattery, 7}},
      {"middle, outside", 50, State::onBattery, false, Percent::outside, true, Tint::none, "50%", false,
       Glyph::batteryIcon, {50, State::onBattery, 7}},
      {"middle, inside", 50, State::onBattery, false, Percent::inside, true, Tint::none, "", false,
       Glyph::batteryWithNumber, {50, State::onBattery, 7}},
      {"middle, hidden", 50, State::onBattery, false, Percent::hidden, true, Tint::none, "", false, Glyph::batteryIcon,
       {50, State::onBattery, 7}},
      {"charging beats low", 10, State::charging, false, Percent::outside, true, Tint::green, "10%", true,
       Glyph::batteryIcon, {10, State::charging, 7}},
      {"low power beats charging", 10, State::charging, true, Percent::outside, true, Tint::yellow, "10%", true,
       Glyph::batteryIcon, {10, State::charging, 7}},
      {"low power beats low", 19, State::onBattery, true, Percent::hidden, true, Tint::yellow, "", false,
       Glyph::batteryIcon, {19, State::onBattery, 7}},
      {"full without the bolt setting", 100, State::full, false, Percent::outside, false, Tint::green, "100%", false,
       Glyph::batteryIcon, {100, State::onBattery, 7}},
      {"plugged in with the bolt", 80, State::pluggedIn, false, Percent::hidden, true, Tint::green, "", true,
       Glyph::batteryIcon, {80, State::pluggedIn, 7}},
      {"unknown at 19", 19, State::unknown, false, Percent::outside, true, Tint::red, "19%", false, Glyph::batteryIcon,
       {19, State::onBattery, 7}},
      {"unknown at 20", 20, State::unknown, false, Percent::outside, true, Tint::none, "20%", false,
       Glyph::batteryIcon, {20, State::onBattery, 7}},
      {"above 100 clamped in the glyph only", 105, State::pluggedIn, false, Percent::outside, false, Tint::green,
       "105%", false, Glyph::batteryIcon, {100, State::onBattery, 7}},
      {"below 0 clamped", -3, State::onBattery, false, Percent::outside, true, Tint::red, "-3%", false,
       Glyph::batteryIcon, {0, State::onBattery, 7}},
      {"inside keeps the reading without the bolt", 105, State::charging, false, Percent::inside, false, Tint::green,
       "", false, Glyph::batteryWithNumber, {105, State::charging, 7}},
      {"inside with the bolt", 30, State::charging, false, Percent::inside, true, Tint::green, "", true,
       Glyph::batteryWithNumber, {30, State::charging, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MenuBarImage image =
        menuBarImage(BatteryReading{c.level, c.state, 7}, c.lowPower, MenuBarSettings{c.percentage, c.boltSetting});
    EXPECT_EQ(image.tint, c.tint);
    // Template and tint exclude each other: a template takes the panel's colour, which would
    // discard the tint.
    EXPECT_EQ(image.isTemplate, c.tint == Tint::none);
    EXPECT_EQ(image.title, c.title);
    EXPECT_EQ(image.showsBolt, c.bolt);
    EXPECT_EQ(image.glyph, c.glyph);
    EXPECT_EQ(image.reading, c.drawn);
  }
}

// Low power is passed as true on purpose. It would make a battery yellow, but the plug stays an
// untinted template.
TEST(MenuBarImageTest, NoReadingShowsThePlugWhateverTheSettings) {
  for (Percent percentage : {Percent::outside, Percent::inside, Percent::hidden}) {
    const MenuBarImage image = menuBarImage(std::nullopt, true, MenuBarSettings{percentage, true});
    EXPECT_EQ(image.glyph, Glyph::plugSymbol);
    EXPECT_EQ(image.reading, std::nullopt);
    EXPECT_EQ(image.tint, Tint::none);
    EXPECT_TRUE(image.isTemplate);
    EXPECT_FALSE(image.showsBolt);
    EXPECT_EQ(image.accessibilityDescription, "Power adapter");
    EXPECT_EQ(image.title, "");
  }
}

// Each setting falls back by itself to outside, bolt shown and opening on hover. The text must
// match exactly, case included, and a number is not taken for a Boolean: a stored 0 leaves
// hovering on.
TEST(MenuBarSettingsTest, UnknownTextsAndOtherTypesFallBack) {
  struct Case {
    const char* name;
    // An empty optional means that the key is never written, which is a different case from a
    // stored value of the wrong type.
    std::optional<DefaultsValue> percentage;
    std::optional<DefaultsValue> bolt;
    std::optional<DefaultsValue> hover;
    MenuBarSettings expected;
    bool opensOnHover;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, {Percent::outside, true}, true},
      {"stored values", std::string("inside"), false, false, {Percent::inside, false}, false},
      {"hidden", std::string("hidden"), true, true, {Percent::hidden, true}, true},
      {"another case", std::string("Hidden"), std::nullopt, std::nullopt, {Percent::outside, true}, true},
      {"unknown text", std::string("left"), std::nullopt, std::nullopt, {Percent::outside, true}, true},
      {"wrong types", std::int64_t{1}, std::string("false"), std::int64_t{0}, {Percent::outside, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so that no key remains from the one before.
    MemoryUserDefaults defaults;
    if (c.percentage) defaults.set(kMenuBarPercentageKey, *c.percentage);
    if (c.bolt) defaults.set(kShowsChargingBoltKey, *c.bolt);
    if (c.hover) defaults.set(kOpensOnHoverKey, *c.hover);
    EXPECT_EQ(menuBarSettings(defaults), c.expected);
    EXPECT_EQ(opensOnHover(defaults), c.opensOnHover);
  }
}

TEST(TrayToolTipTest, OneLinePerShownDeviceWithAReading) {
  const std::map<DeviceKind, BatteryReading> readings = {
      {DeviceKind::mac, {85, State::charging, 0}},
      {DeviceKind::iPhone, {40, State::onBattery, 0}},
      {DeviceKind::iPad, {100, State::full, 0}},
  };
  // The computer comes last, under the name passed in.
  EXPECT_EQ(trayToolTipLines(readings, {}, "Desk Linux"),
            (std::vector<std::string>{"Phone: 40%, On battery", "Tablet: 100%, Fully charged",
                                      "Desk Linux: 85%, Charging"}));
  // Kinds in the second argument are hidden, and an empty computer name is replaced by "Computer".
  EXPECT_EQ(trayToolTipLines(readings, {DeviceKind::iPhone, DeviceKind::iPad}, ""),
            (std::vector<std::string>{"Computer: 85%, Charging"}));
  // The watch is listed without a reading; it gets no line.
  EXPECT_EQ(trayToolTipLines({}, {}, "Desk Linux"), (std::vector<std::string>{}));

  // The desktop's devices follow, in reach, with a level and not hidden.
  const std::vector<DesktopDevice> desktop = {
      {"kdeconnect:a", "Pixel 7", DesktopDevice::Kind::phone, 64, true, true, 0},
      {"kdeconnect:b", "Galaxy Tab", DesktopDevice::Kind::tablet, 52, false, false, 0},
      {"kdeconnect:c", "Work Phone", DesktopDevice::Kind::phone, std::nullopt, false, true, 0},
      {"upower:m", "MX Anywhere 3", DesktopDevice::Kind::mouse, 35, false, true, 0},
  };
  // Each of the three devices left out fails a different condition: the Galaxy Tab is out of
  // reach, the Work Phone has no level, and the mouse is hidden by its id.
  EXPECT_EQ(trayToolTipLines({}, {}, "Desk Linux", desktop, {{"upower:m", "MX Anywhere 3"}}),
            (std::vector<std::string>{"Pixel 7: 64%, Charging"}));
}

}  // namespace
}  // namespace voltaro
