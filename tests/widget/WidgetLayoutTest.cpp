/*
 * Checks the widget's layout rules as plain calculations: which text, font, form or number of
 * items is chosen for a given width or height. A fake text measure replaces real fonts with fixed
 * proportions, so each limit can be worked out by hand and tested just above and just below. Most
 * choices walk from the fullest candidate to the smallest and take the first that fits. Small
 * builders supply accessories and a fixed current time, which keeps ages and labels exact.
 */
#include "widget/WidgetLayout.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

// Every character half an em wide, lines 1.2 em tall.
class FakeMeasure final : public TextMeasure {
 public:
  double width(std::string_view text, const WidgetFont& font) const override {
    double characters = 0;
    for (char c : text) {
      // Continuation bytes have the form 10xxxxxx and are skipped, so the middle dot and the en
      // dash count as one character although they take two and three bytes.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) characters += 1;  // UTF-8 lead bytes
    }
    return characters * font.pointSize * 0.5;
  }
  double lineHeight(const WidgetFont& font) const override { return font.pointSize * 1.2; }
};

constexpr AbsoluteTime kNow = 700000000;

// The two hosts are fixed, so labels that name them read "Phone & " followed by this computer's
// name.
ConnectedAccessory connected(std::int64_t id, std::string name, std::optional<std::int64_t> level,
                             AbsoluteTime updatedAt = kNow) {
  ConnectedAccessory accessory;
  accessory.id = id;
  accessory.accessory.name = std::move(name);
  accessory.accessory.level = level;
  accessory.hosts = {DeviceKind::iPhone, DeviceKind::mac};
  accessory.updatedAt = updatedAt;
  return accessory;
}

const FakeMeasure kMeasure;

TEST(WidgetLayoutTest, ReadingsOlderThanAnHourAreFadedAccessoriesWithoutLevelNever) {
  // Exactly 3600 seconds old is still fresh; the limit has to be passed, as the next minute shows.
  const BatteryReading reading{50, ChargeState::onBattery, kNow - 3600};
  EXPECT_EQ(staleOpacity(reading, kNow), 1.0);
  EXPECT_EQ(staleOpacity(reading, kNow + 60), 0.5);
  EXPECT_EQ(staleOpacity(std::nullopt, kNow), 1.0);
  EXPECT_FALSE(isStale(connected(0, "Mouse", 50, kNow - 3600), kNow));
  EXPECT_TRUE(isStale(connected(0, "Mouse", 50, kNow - 3660), kNow));
  // With no level there is nothing to go out of date, however old the entry is.
  EXPECT_FALSE(isStale(connected(0, "Speaker", std::nullopt, kNow - 100000), kNow));
}

TEST(WidgetLayoutTest, AccessoryLevelColourTurnsRedAtTwentyPercent) {
  EXPECT_EQ(accessoryLevelColor(connected(0, "Mouse", 20)), ColorRole::red);
  EXPECT_EQ(accessoryLevelColor(connected(0, "Mouse", 21)), ColorRole::label);
  EXPECT_EQ(accessoryLevelColor(connected(0, "Mouse", 0)), ColorRole::red);
  EXPECT_EQ(accessoryLevelColor(connected(0, "Speaker", std::nullopt)), ColorRole::secondary);
  EXPECT_EQ(percentText(accessoryReading(connected(0, "Speaker", std::nullopt))), "\u2013");
  // Levels above 100 are capped in the text, while a missing level gives an en dash.
  EXPECT_EQ(percentText(accessoryReading(connected(0, "Odd", 130))), "100%");
}

TEST(WidgetLayoutTest, AccessibilityTexts) {
  EXPECT_EQ(deviceLabel(DeviceKind::iPad, "Desk Linux", std::nullopt, kNow), "Tablet, no reading yet");
  EXPECT_EQ(deviceLabel(DeviceKind::watch, "Desk Linux", BatteryReading{64, ChargeState::charging, kNow - 300}, kNow),
            "Watch, 64 percent, Charging, updated 5 min ago");
  EXPECT_EQ(deviceLabel(DeviceKind::mac, "Desk Linux", BatteryReading{50, ChargeState::onBattery, kNow}, kNow),
            "Desk Linux, 50 percent, On battery, updated just now");
  // An empty computer name is replaced with "Computer", here and in the list of hosts.
  EXPECT_EQ(deviceLabel(DeviceKind::mac, "", std::nullopt, kNow), "Computer, no reading yet");
  EXPECT_EQ(accessoryLabel(connected(0, "Magic Mouse", 15, kNow - 120), "Desk Linux", kNow),
            "Magic Mouse, 15 percent, connected to Phone & Desk Linux, updated 2 min ago");
  EXPECT_EQ(accessoryLabel(connected(0, "Speaker", std::nullopt), "", kNow),
            "Speaker, battery unknown, connected to Phone & Computer, updated just now");
}

TEST(WidgetLayoutTest, AgeTextTakesTheFirstCandidateThatFits) {
  const BatteryReading reading{80, ChargeState::charging, kNow - 300};
  // caption2 at 10 points: 5 per character.
  struct Case {
    std::optional<BatteryReading> reading;
    AgeLength length;
    double width;
    TextChoice expected;
  };
  // "Updated 5 min ago" has 17 characters and needs 85, so 84 drops to the short age. With the
  // state it has 28 characters and needs 140; at 139 the same words move to the smaller font, and
  // at 132 that no longer fits either, so the state is left out. The short form is returned even
  // at width 1, because it has no smaller candidate.
  const Case cases[] = {
      {reading, AgeLength::short_, 1, {"5 min ago", fonts::caption2}},
      {std::nullopt, AgeLength::short_, 100, {"No reading", fonts::caption2}},
      {std::nullopt, AgeLength::normal, 100, {"No reading yet", fonts::caption2}},
      {reading, AgeLength::asItFits, 85, {"Updated 5 min ago", fonts::caption2}},
      {reading, AgeLength::asItFits, 84, {"5 min ago", fonts::caption2}},
      {reading, AgeLength::withState, 140, {"Charging \u00b7 Updated 5 min ago", fonts::caption2}},
      {reading, AgeLength::withState, 139, {"Charging \u00b7 Updated 5 min ago", fonts::small95}},
      {reading, AgeLength::withState, 132, {"Updated 5 min ago", fonts::caption2}},
      {std::nullopt, AgeLength::withState, 1000, {"No reading yet", fonts::caption2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.length) << " at " << c.width);
    EXPECT_EQ(chooseAgeText(c.reading, kNow, c.length, c.width, kMeasure), c.expected);
  }
}

TEST(WidgetLayoutTest, SmallUsesRowsUpToThreeDevicesAndAGridForFour) {
  using enum DeviceKind;
  EXPECT_FALSE(smallUsesGrid({iPhone, watch, mac}));
  EXPECT_TRUE(smallUsesGrid({iPhone, iPad, watch, mac}));
  const double roomy = smallCellHeight(SmallCellForm::roomy, kMeasure);
  EXPECT_GT(roomy, smallCellHeight(SmallCellForm::compact, kMeasure));
  // A height equal to the roomy cell still counts as fitting; half a point less switches to
  // compact.
  EXPECT_EQ(chooseSmallCellForm(roomy, kMeasure), SmallCellForm::roomy);
  EXPECT_EQ(chooseSmallCellForm(roomy - 0.5, kMeasure), SmallCellForm::compact);
}

TEST(WidgetLayoutTest, MediumShrinksPercentagesAndAgesForFourDevices) {
  EXPECT_EQ(mediumPercentFont(3), (WidgetFont{17, FontWeight::bold}));
  EXPECT_EQ(mediumAgeLength(3), AgeLength::normal);
  // The fourth device brings both changes at once: a smaller percentage and an age that may
  // shorten itself.
  EXPECT_EQ(mediumPercentFont(4), (WidgetFont{15, FontWeight::bold}));
  EXPECT_EQ(mediumAgeLength(4), AgeLength::asItFits);
}

TEST(WidgetLayoutTest, StripSortsByLevelAndEndsWithTheCountLeftOut) {
  const std::vector<ConnectedAccessory> list = {connected(0, "Keys", 80), connected(1, "Mouse", 15),
                                                connected(2, "Speaker", std::nullopt), connected(3, "Pad", 15)};
  std::vector<std::int64_t> order;
  for (const ConnectedAccessory& a : stripOrder(list)) order.push_back(a.id);
  // Lowest level first. The two at 15 keep their order in the input, and the accessory without a
  // level comes last.
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 3, 0, 2}));

  // Leaves out "Pad", so the strip order below is 1, 0, 2.
  const std::vector<ConnectedAccessory> three(list.begin(), list.begin() + 3);
  // Flattens a choice into ids, names shown and count left out, so that it compares in one step.
  // value() throws when there is no choice, which fails the test instead of reading an empty
  // optional.
  const auto shown = [&](std::size_t limit, bool names, double width) {
    const std::optional<StripChoice> choice = chooseStrip(three, limit, names, width, kMeasure);
    std::vector<std::int64_t> ids;
    for (const ConnectedAccessory& a : choice.value().items) ids.push_back(a.id);
    return std::make_tuple(ids, choice->showsNames, choice->leftOut);
  };
  // Items without names: symbol 12 + 3 + percent ("15%" 15, "80%" 15, "–" 5).
  const double two = 30 + 10 + 30;
  // two is 70 and all is 100, with 10 between neighbouring items.
  const double all = two + 10 + 20;
  EXPECT_EQ(shown(5, true, 1000), std::make_tuple(std::vector<std::int64_t>{1, 0, 2}, true, 0u));
  // At exactly 100 the names no longer fit but all three items do: names are given up before
  // items.
  EXPECT_EQ(shown(5, true, all), std::make_tuple(std::vector<std::int64_t>{1, 0, 2}, false, 0u));
  EXPECT_EQ(shown(2, false, 1000), std::make_tuple(std::vector<std::int64_t>{1, 0}, false, 1u));
  EXPECT_EQ(plusText(1), "+1");
  // At 99 the third item goes. Two items, a gap and "+1" take 70 + 10 + 10 = 90, which fits.
  EXPECT_EQ(shown(5, false, all - 1), std::make_tuple(std::vector<std::int64_t>{1, 0}, false, 1u));
  // At 89 those 90 no longer fit, so one item stays and the count rises to 2.
  EXPECT_EQ(shown(5, false, two + 10 + 10 - 1), std::make_tuple(std::vector<std::int64_t>{1}, false, 2u));
  // Without accessories there is no strip at all, which differs from a strip with no items.
  EXPECT_EQ(chooseStrip({}, 2, false, 1000, kMeasure), std::nullopt);
}

TEST(WidgetLayoutTest, LargeListShowsTenOrNinePlusTheHiddenCount) {
  // Rows of 12 with 8 between: ten rows take 192.
  struct Case {
    std::size_t count;
    double height;
    ListChoice expected;
  };
  // Ten rows take 10 * 12 + 9 * 8 = 192, so 192 shows all ten and 191 does not. The count line
  // uses up the place of a row, which is why eleven accessories at 200 give nine and a count of 2.
  // In each result shown and hidden add up to the number of accessories.
  const Case cases[] = {
      {0, 200, {0, 0}},  {10, 192, {10, 0}}, {11, 200, {9, 2}},
      {10, 191, {8, 2}},  // nine rows plus the count no longer fit either
      {11, 10, {3, 8}},   // nothing fits: the last candidate
      {3, 200, {3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " in " << c.height);
    EXPECT_EQ(chooseLargeList(c.count, c.height, kMeasure), c.expected);
  }
  EXPECT_EQ(moreText(2), "and 2 more");
}

}  // namespace
}  // namespace voltaro
