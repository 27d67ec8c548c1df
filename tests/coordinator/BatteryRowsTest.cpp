/*
 * Turns snapshots, settings and the computer's own reading into the rows a panel shows, and checks
 * their order, freshness and wording. batteryRows() takes the current time as an argument, so the
 * tests place readings at chosen ages before kNow and ask about later moments without waiting. Its
 * result then feeds nextStaleTime(), which finds when the rows next change by themselves, while
 * the text functions word single rows. The tests share only the fixed time and a few small
 * builders; each makes its own snapshot.
 */
#include <gtest/gtest.h>

#include "coordinator/BatteryRows.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;
using S = ChargeState;
using K = DeviceKind;

// The age is in seconds before kNow; a negative one puts the reading in the future, as when two
// clocks disagree.
BatteryReading reading(std::int64_t level, ChargeState state, double age) { return {level, state, kNow - age}; }

// Without a level the accessory is known only by name, which affects both its place in the list
// and which host's entry wins a merge.
Accessory accessory(std::string name, std::optional<std::int64_t> level = std::nullopt) {
  Accessory a;
  a.name = std::move(name);
  a.level = level;
  return a;
}

// Reduces the rows to their kinds, so a case checks only which devices are listed and in what
// order.
std::vector<K> kinds(const BatteryRows& rows) {
  std::vector<K> result;
  for (const auto& row : rows.devices) result.push_back(row.kind);
  return result;
}

std::vector<std::string> names(const BatteryRows& rows) {
  std::vector<std::string> result;
  for (const auto& row : rows.accessories) result.push_back(row.connected.accessory.name);
  return result;
}

TEST(BatteryRowsTest, DevicesInListingOrderWithoutHiddenOnes) {
  MacSnapshot phoneOnly;
  phoneOnly.reports[K::iPhone] = {K::iPhone, reading(42, S::onBattery, 60), std::nullopt, std::nullopt};
  MacSnapshot withTablet = phoneOnly;
  // The third field is the watch reading that a phone or tablet passes on with its own.
  withTablet.reports[K::iPad] = {K::iPad, reading(80, S::charging, 60), reading(30, S::onBattery, 60), std::nullopt};
  const auto mac = reading(60, S::onBattery, 0);

  struct Case {
    const char* name;
    MacSnapshot snapshot;
    std::optional<BatteryReading> mac;
    std::set<K> hidden;
    std::vector<K> expected;
  };
  // Only the iPad needs a reading to be listed. When the hidden set would leave no row at all it
  // is ignored, but that does not bring in an iPad without a reading: the fourth case still gives
  // three rows.
  const Case cases[] = {
      {"empty store: no iPad row, the rest without readings", {}, mac, {}, {K::iPhone, K::watch, K::mac}},
      {"an iPad with a reading is listed", withTablet, mac, {}, {K::iPhone, K::iPad, K::watch, K::mac}},
      {"hidden devices are left out", withTablet, mac, {K::iPhone, K::mac}, {K::iPad, K::watch}},
      {"hiding every device shows them all",
       phoneOnly,
       mac,
       {K::iPhone, K::iPad, K::watch, K::mac},
       {K::iPhone, K::watch, K::mac}},
      {"a desktop still lists the Mac", phoneOnly, std::nullopt, {}, {K::iPhone, K::watch, K::mac}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppSettings settings;
    settings.hiddenDevices = c.hidden;
    EXPECT_EQ(kinds(batteryRows(c.mac, c.snapshot, settings, kNow)), c.expected);
  }
}

TEST(BatteryRowsTest, ReadingsAndFreshnessPerRow) {
  MacSnapshot snapshot;
  // The watch reading comes from the tablet's report: the newest of all reports.
  snapshot.reports[K::iPhone] = {K::iPhone, reading(42, S::onBattery, 901), reading(50, S::onBattery, 4000),
                                 std::nullopt};
  // Both ages sit exactly on their limits, 900 seconds for the iPad and 3600 for the watch, and
  // still count as fresh. The iPhone's watch reading is 4000 seconds old, so taking that one would
  // give a stale 50 instead of 70.
  snapshot.reports[K::iPad] = {K::iPad, reading(80, S::charging, 900), reading(70, S::charging, 3600), std::nullopt};
  const auto mac = reading(60, S::pluggedIn, 86400 * 7);
  const BatteryRows rows = batteryRows(mac, snapshot, {}, kNow);
  const std::vector<DeviceRow> expected = {
      {K::iPhone, reading(42, S::onBattery, 901), false},  // one second past its 900
      {K::iPad, reading(80, S::charging, 900), true},
      {K::watch, reading(70, S::charging, 3600), true},
      {K::mac, mac, true},  // the Mac's own reading is never stale
  };
  EXPECT_EQ(rows.devices, expected);
}

TEST(BatteryRowsTest, AccessoriesMergedAcrossHostsHiddenAndStale) {
  MacSnapshot snapshot;
  // Spelled with a curly apostrophe here and a straight one in the Mac's list; the two must still
  // be taken for the same earphones.
  Accessory buds = accessory("Sam\u2019s AirPods");
  // No overall level is set, so the row has to get one from the sides: the lower of 80 and 75.
  buds.left = 80;
  buds.right = 75;
  snapshot.reports[K::iPhone] = {
      K::iPhone, std::nullopt, std::nullopt,
      AccessoryList{{buds, accessory("Pencil", 130), accessory("Old Mouse", 50)}, kNow - 100}};
  // Newer than the iPhone's list by 90 seconds, but its earphones carry no level, so they must not
  // displace the iPhone's entry.
  snapshot.accessories = AccessoryList{{accessory("Sam's AirPods"), accessory("Keyboard", 20)}, kNow - 10};

  struct Case {
    const char* name;
    MacSnapshot snapshot;
    AppSettings settings;
    std::vector<std::string> expected;
  };
  AppSettings hidingKeyboard;
  // Keyed by the lower-case form used for matching; the value keeps the name as it was shown.
  hidingKeyboard.hiddenAccessories = {{"keyboard", "Keyboard"}};
  AppSettings hidingAll;
  hidingAll.showsAccessories = false;
  MacSnapshot macOnly;
  macOnly.accessories = snapshot.accessories;
  const Case cases[] = {
      // Sorted with levels first, by name; the earphones merge across the two spellings.
      {"merged and sorted", snapshot, {}, {"Keyboard", "Old Mouse", "Pencil", "Sam\u2019s AirPods"}},
      {"hidden by match key", snapshot, hidingKeyboard, {"Old Mouse", "Pencil", "Sam\u2019s AirPods"}},
      {"accessories not shown", snapshot, hidingAll, {}},
      {"only the Mac's own list", macOnly, {}, {"Keyboard", "Sam's AirPods"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(batteryRows(std::nullopt, c.snapshot, c.settings, kNow)), c.expected);
  }

  const BatteryRows rows = batteryRows(std::nullopt, snapshot, {}, kNow);
  ASSERT_EQ(rows.accessories.size(), 4u);
  // The indexes follow the sorted order checked above: Keyboard, Old Mouse, Pencil, then the
  // earphones.
  const AccessoryRow& pencil = rows.accessories[2];
  EXPECT_EQ(pencil.level, 100);  // clamped for display
  const AccessoryRow& earphones = rows.accessories[3];
  EXPECT_EQ(earphones.level, 75);  // the iPhone's list has levels, the Mac's none
  EXPECT_EQ(earphones.connected.hosts, (std::vector<K>{K::iPhone, K::mac}));
  // The time belongs to the list that supplied the levels, not to the newest list that names the
  // earphones.
  EXPECT_EQ(earphones.connected.updatedAt, kNow - 100);

  // Stale once the list is more than 900 seconds old.
  EXPECT_TRUE(batteryRows(std::nullopt, snapshot, {}, kNow + 800).accessories[0].isFresh);
  // The keyboard's list dates from 10 seconds before kNow, so 890.5 seconds later it is 900.5
  // seconds old.
  EXPECT_FALSE(batteryRows(std::nullopt, snapshot, {}, kNow + 890.5).accessories[0].isFresh);
  // The earphones go by the iPhone's list, 100 seconds before kNow: exactly 900 seconds old here
  // and still fresh, half a second too old on the next line.
  EXPECT_TRUE(batteryRows(std::nullopt, snapshot, {}, kNow + 800).accessories[3].isFresh);
  EXPECT_FALSE(batteryRows(std::nullopt, snapshot, {}, kNow + 800.5).accessories[3].isFresh);
}

TEST(BatteryRowsTest, PanelWords) {
  EXPECT_EQ(levelText(42), "42%");
  EXPECT_EQ(levelText(std::nullopt), "\u2013");
  struct Case {
    K kind;
    std::optional<BatteryReading> reading;
    const char* expected;
  };
  // Ages are cut to whole units, so 190 seconds read as 3 minutes, and a reading from the future
  // counts as just now. Without a reading the Mac is taken to have no battery, while a watch may
  // still send one.
  const Case cases[] = {
      {K::mac, std::nullopt, "No battery"},
      {K::watch, std::nullopt, "No reading yet"},
      {K::iPhone, reading(42, S::onBattery, 190), "On battery \u00b7 Updated 3 min ago"},
      {K::iPad, reading(100, S::full, 7200), "Fully charged \u00b7 Updated 2 hr ago"},
      {K::mac, reading(80, S::pluggedIn, -30), "Plugged in \u00b7 Updated just now"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(deviceStatusText(c.kind, c.reading, kNow), c.expected);
  }
}

// A fresh row turns stale at its reading's time plus its limit: 900 seconds for the phone and the
// accessories, 3600 for the watch. The earliest of these is when the rows need building again.
TEST(BatteryRowsTest, NextStaleTimeIsTheEarliestFreshRowsLimit) {
  MacSnapshot snapshot;
  snapshot.reports[K::iPhone] = {K::iPhone, reading(42, S::onBattery, 100), reading(50, S::onBattery, 3000),
                                 AccessoryList{{accessory("Mouse", 50)}, kNow - 500}};
  const auto mac = reading(60, S::onBattery, 99999);
  // iPhone at 800 s from now, the watch at 600, the mouse at 400.
  EXPECT_EQ(nextStaleTime(batteryRows(mac, snapshot, {}, kNow), kNow), kNow + 400);
  // Only rows that are shown count: with the mouse left out, the watch is next.
  AppSettings noAccessories;
  noAccessories.showsAccessories = false;
  EXPECT_EQ(nextStaleTime(batteryRows(mac, snapshot, noAccessories, kNow), kNow), kNow + 600);
  // Everything already stale, and the Mac never turns: nothing to wait for.
  EXPECT_EQ(nextStaleTime(batteryRows(mac, snapshot, {}, kNow + 5000), kNow + 5000), std::nullopt);
}

}  // namespace
}  // namespace voltaro

namespace voltaro {
namespace {

TEST(BatteryRowsTest, DesktopDevicesGreyOutOfReachGoAfterADayAndHideByTheirIds) {
  using Kind = DesktopDevice::Kind;
  MacSnapshot snapshot;
  // The first flag says charging, the second in reach. "Old Phone" is out of reach and one second
  // past a day, so it is dropped, while "Pixel 7" stays current after three hours because it is in
  // reach.
  snapshot.desktopDevices = {
      {"kdeconnect:a", "Pixel 7", Kind::phone, 64, false, true, kNow - 3 * 3600},
      {"kdeconnect:b", "Galaxy Tab", Kind::tablet, 52, true, false, kNow - 2 * 3600},
      {"kdeconnect:c", "Old Phone", Kind::phone, 10, false, false, kNow - 86401},
      {"upower:m", "MX Anywhere 3", Kind::mouse, 35, false, true, kNow - 600},
      {"upower:k", "Receiver Keyboard", Kind::keyboard, 70, true, true, kNow - 600},
  };
  AppSettings settings;
  settings.showsAccessories = false;  // the desktop's devices are not Bluetooth accessories
  // Shares the map with the accessories, but the key is the device's full id, not a form of its
  // name.
  settings.hiddenAccessories["upower:k"] = "Receiver Keyboard";
  const BatteryRows rows = batteryRows(std::nullopt, snapshot, settings, kNow);

  struct Expected {
    std::string id;
    bool isFresh;
    std::optional<std::string> status;
  };
  std::vector<Expected> got;
  for (const DesktopRow& row : rows.desktopDevices) {
    got.push_back({row.device.id, row.isFresh, desktopStatusText(row, kNow)});
  }
  // Fatal, because the loop below indexes `expected` by the number of rows: five devices less the
  // old phone and the hidden keyboard.
  ASSERT_EQ(got.size(), 3u) << "gone after a day out of reach; hidden by id";
  const Expected expected[] = {
      {"kdeconnect:a", true, "On battery"},  // in reach: current however old its last change
      {"kdeconnect:b", false, "Charging \u00b7 Updated 2 hr ago"},
      {"upower:m", true, std::nullopt},  // a peripheral on battery says nothing
  };
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(got[i].id, expected[i].id);
    EXPECT_EQ(got[i].isFresh, expected[i].isFresh);
    EXPECT_EQ(got[i].status, expected[i].status);
  }
  // The tablet is already grey, so what comes next is its removal, a day after its last change and
  // thus 22 hours after kNow. Devices in reach have no such limit.
  EXPECT_EQ(nextStaleTime(rows, kNow), kNow - 2 * 3600 + kDesktopDeviceKeptSeconds) << "the tablet leaves then";
}

}  // namespace
}  // namespace voltaro
