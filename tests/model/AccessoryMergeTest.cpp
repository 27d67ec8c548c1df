/*
 * Checks how accessory lists from several hosts become one list, and how that list joins the
 * hidden accessories to form choices. Entries from different hosts pair up when their names match
 * apart from case and apostrophe style. The pair keeps one entry's data, with its date, but lists
 * both hosts. Merged entries then feed accessoryChoices, which matches them to hidden ones by the
 * same kind of normalized name.
 */
#include <gtest/gtest.h>

#include "model/Accessory.h"

namespace voltaro {
namespace {

using Kind = Accessory::Kind;

// Fixes the kind and leaves the last three fields empty, so that entries differ only in name and
// level.
Accessory named(std::string name, std::optional<std::int64_t> level = std::nullopt) {
  return Accessory{std::move(name), Kind::other, level, std::nullopt, std::nullopt, std::nullopt};
}

std::vector<std::string> names(const std::vector<ConnectedAccessory>& merged) {
  std::vector<std::string> result;
  for (const auto& entry : merged) result.push_back(entry.accessory.name);
  return result;
}

TEST(MergeConnectedTest, TypographicAndStraightApostrophesMergeAcrossHosts) {
  const auto merged = mergeConnected({
      {DeviceKind::mac, AccessoryList{{named("Sam's AirPods", 70)}, 200}},
      {DeviceKind::iPhone, AccessoryList{{named("Sam’s AirPods", 60)}, 100}},
  });
  ASSERT_EQ(merged.size(), 1u);
  // The Mac was passed first, yet the iPhone leads: hosts do not follow the order of the input.
  EXPECT_EQ(merged[0].hosts, (std::vector<DeviceKind>{DeviceKind::iPhone, DeviceKind::mac}));
  EXPECT_EQ(merged[0].accessory.name, "Sam's AirPods") << "the Mac's list is newer";
  EXPECT_EQ(merged[0].updatedAt, 200);
}

TEST(MergeConnectedTest, WhoseDataIsKept) {
  struct Case {
    const char* rule;
    std::optional<std::int64_t> phoneLevel;
    double phoneDate;
    std::optional<std::int64_t> macLevel;
    double macDate;
    std::optional<std::int64_t> expectedLevel;
    double expectedDate;
  };
  // The date travels with the data that is kept. In the first row the phone's list is from 500 but
  // has no level, so the Mac's 70 wins and the result is dated 100, not 500.
  const Case cases[] = {
      {"a level beats a newer list without one", std::nullopt, 500, 70, 100, 70, 100},
      {"an entry with a level keeps it", 70, 100, std::nullopt, 500, 70, 100},
      {"both with levels: later date wins", 50, 100, 70, 200, 70, 200},
      {"both with levels: earlier date loses", 50, 300, 70, 200, 50, 300},
      {"equal dates keep the earlier host", 50, 100, 70, 100, 50, 100},
      {"neither has a level: later date wins", std::nullopt, 100, std::nullopt, 200, std::nullopt, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // The names differ in case, so every row also depends on matching that ignores case.
    const auto merged = mergeConnected({
        {DeviceKind::iPhone, AccessoryList{{named("Buds", c.phoneLevel)}, c.phoneDate}},
        {DeviceKind::mac, AccessoryList{{named("buds", c.macLevel)}, c.macDate}},
    });
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].accessory.level, c.expectedLevel);
    EXPECT_EQ(merged[0].updatedAt, c.expectedDate);
    // Both hosts are listed whichever one supplied the data.
    EXPECT_EQ(merged[0].hosts, (std::vector<DeviceKind>{DeviceKind::iPhone, DeviceKind::mac}));
  }
}

TEST(MergeConnectedTest, SameHostDuplicatesStaySeparateAndPairWithOtherHostsInOrder) {
  const auto merged = mergeConnected({
      {DeviceKind::iPhone, AccessoryList{{named("Pencil", 10), named("pencil", 20)}, 100}},
      {DeviceKind::iPad, AccessoryList{{named("PENCIL", 30)}, 50}},
  });
  ASSERT_EQ(merged.size(), 2u);
  // The iPad's entry joins the first iPhone entry (older date: keeps the iPhone data).
  std::vector<std::vector<DeviceKind>> hosts{merged[0].hosts, merged[1].hosts};
  // Puts the entry with two hosts first, so the checks hold whichever order the two equal names
  // come out in.
  std::sort(hosts.begin(), hosts.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  EXPECT_EQ(hosts[0], (std::vector<DeviceKind>{DeviceKind::iPhone, DeviceKind::iPad}));
  EXPECT_EQ(hosts[1], (std::vector<DeviceKind>{DeviceKind::iPhone}));
  for (const auto& entry : merged) {
    if (entry.hosts.size() == 2) {
      // Both entries have levels, so the later date decides: the iPhone's 10 from 100 beats the
      // iPad's 30 from 50.
      EXPECT_EQ(entry.accessory.level, 10);
    }
  }
}

TEST(MergeConnectedTest, SortsLevelledFirstThenNaturallyByNameAndNumbersIds) {
  const auto merged = mergeConnected({
      {DeviceKind::iPhone, AccessoryList{{named("Keyboard 10", 5), named("zebra"), named("keyboard 2", 5)}, 1}},
      {DeviceKind::watch, AccessoryList{{named("Apple band")}}},
      {DeviceKind::mac, AccessoryList{{named("Mouse", 90), named("Keyboard 2", 5)}, 1}},
  });
  // The size of a level plays no part in the order, as Mouse with 90 follows the keyboards with 5.
  // Numbers inside names compare by value, so 2 precedes 10. The two "keyboard 2" entries tie on
  // date, which keeps the iPhone's lower-case spelling.
  EXPECT_EQ(names(merged), (std::vector<std::string>{"keyboard 2", "Keyboard 10", "Mouse", "Apple band", "zebra"}));
  // Ids are positions in the sorted result, here 0 to 4.
  for (std::size_t i = 0; i < merged.size(); ++i) EXPECT_EQ(merged[i].id, static_cast<std::int64_t>(i));
  EXPECT_TRUE(mergeConnected({}).empty());
}

TEST(AccessoryChoicesTest, HiddenAndConnectedMergeByKeyAndSortByName) {
  const auto connected = mergeConnected({
      {DeviceKind::mac, AccessoryList{{named("Sam’s AirPods", 70), named("Magic Mouse", 50)}, 1}},
  });
  // Keys are in lower case with a straight apostrophe, so the first one matches the connected
  // AirPods despite their typographic apostrophe.
  const HiddenAccessories hidden{{"sam's airpods", "Sam's AirPods (old name)"}, {"beats", "Beats"}};
  const auto choices = accessoryChoices(connected, hidden);
  // The flag is false for hidden entries. Beats is listed under its stored name although it is not
  // connected, while the AirPods take their connected name over the stored old one.
  EXPECT_EQ(choices, (std::vector<AccessoryChoice>{
                         {"beats", "Beats", false},
                         {"magic mouse", "Magic Mouse", true},
                         {"sam's airpods", "Sam’s AirPods", false},
                     }));
  EXPECT_TRUE(accessoryChoices({}, {}).empty());
}

}  // namespace
}  // namespace voltaro
