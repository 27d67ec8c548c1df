/*
 * Checks the rules for devices reported by the desktop, from raw values to what is listed and
 * stored. A DesktopDevice becomes a BatteryReading, stays listed for a limited time once out of
 * reach, is sorted for display, travels through the snapshot's JSON and appears among the choices
 * of what to show. The tests start from phone() and change the one or two fields that matter to
 * them.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "model/BatteryReading.h"
#include "model/DesktopDevice.h"
#include "model/MacSnapshot.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;

DesktopDevice phone(std::optional<std::int64_t> level = 64, bool charging = false) {
  return {"kdeconnect:a1", "Pixel 7", DesktopDevice::Kind::phone, level, charging, true, kNow - 60};
}

TEST(DesktopDeviceTest, ReadingFromLevelAndCharging) {
  struct Case {
    std::optional<std::int64_t> level;
    bool charging;
    std::optional<BatteryReading> expected;
  };
  // Levels above 100 are cut to 100, so 130 reads as 100. Charging at 100 counts as full, and
  // without a level there is no reading, even while charging.
  const Case cases[] = {
      {64, false, BatteryReading{64, ChargeState::onBattery, kNow - 60}},
      {64, true, BatteryReading{64, ChargeState::charging, kNow - 60}},
      {100, true, BatteryReading{100, ChargeState::full, kNow - 60}},
      {130, false, BatteryReading{100, ChargeState::onBattery, kNow - 60}},
      {std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level.value_or(-1));
    EXPECT_EQ(desktopReading(phone(c.level, c.charging)), c.expected);
  }
}

TEST(DesktopDeviceTest, OutOfReachIsListedForADay) {
  DesktopDevice device = phone();
  device.isReachable = false;
  // The limit itself still counts as listed; a millisecond more does not. For a device within
  // reach the age plays no part, as the 30-fold age below shows.
  EXPECT_TRUE(isListed(device, device.updatedAt + kDesktopDeviceKeptSeconds));
  EXPECT_FALSE(isListed(device, device.updatedAt + kDesktopDeviceKeptSeconds + 0.001));
  device.isReachable = true;
  EXPECT_TRUE(isListed(device, device.updatedAt + 30 * kDesktopDeviceKeptSeconds));
}

TEST(DesktopDeviceTest, PhonesAndTabletsComeFirstThenByName) {
  std::vector<DesktopDevice> devices = {phone(), phone(), phone(), phone()};
  devices[0].name = "Mouse 10";
  devices[0].kind = DesktopDevice::Kind::mouse;
  devices[1].name = "Work Phone";
  devices[2].name = "Mouse 9";
  devices[2].kind = DesktopDevice::Kind::mouse;
  devices[3].name = "Galaxy Tab";
  devices[3].kind = DesktopDevice::Kind::tablet;
  // Phones and tablets form one group sorted by name, so "Galaxy Tab" precedes "Work Phone".
  // Numbers inside names compare by value, which puts "Mouse 9" before "Mouse 10".
  sortForListing(devices);
  std::vector<std::string> names;
  for (const auto& device : devices) names.push_back(device.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Galaxy Tab", "Work Phone", "Mouse 9", "Mouse 10"}));
}

TEST(DesktopDeviceTest, SnapshotKeepsThemAndRefusesUnknownKinds) {
  MacSnapshot snapshot;
  EXPECT_FALSE(toJson(snapshot).contains("desktopDevices")) << "an older reader sees what it always saw";
  // The second device has no level, so the round trip also covers a missing value.
  snapshot.desktopDevices = {phone(), phone(std::nullopt)};
  snapshot.desktopDevices[1].id = "upower:hidpp";
  snapshot.desktopDevices[1].kind = DesktopDevice::Kind::gameController;
  const auto text = dumpJson(toJson(snapshot));
  const auto decoded = snapshotFromJson(*parseJson(text));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, snapshot);

  auto json = *parseJson(text);
  // One bad device makes the whole snapshot fail to decode; it is not skipped. The text is parsed
  // again below so that the second edit starts from a valid document.
  json["desktopDevices"][0]["kind"] = "toaster";
  EXPECT_FALSE(snapshotFromJson(json));
  json = *parseJson(text);
  json["desktopDevices"][0].erase("isReachable");
  EXPECT_FALSE(snapshotFromJson(json));
}

TEST(DesktopDeviceTest, ChoicesListEveryDeviceByNameShownUnlessItsIdIsHidden) {
  std::vector<DesktopDevice> devices = {phone(), phone()};
  devices[1].id = "upower:hidpp";
  devices[1].name = "MX Anywhere 3";
  const std::vector<AccessoryChoice> accessories = {{"keyboard", "Keyboard", true},
                                                    {"upower:hidpp", "Old Name", false}};
  // The id found in both lists gives one entry, which takes the device's current name over "Old
  // Name" and stays hidden because its id is in the hidden map.
  EXPECT_EQ(withDesktopChoices(accessories, devices, {{"upower:hidpp", "Old Name"}}),
            (std::vector<AccessoryChoice>{{"keyboard", "Keyboard", true},
                                          {"upower:hidpp", "MX Anywhere 3", false},
                                          {"kdeconnect:a1", "Pixel 7", true}}));
}

}  // namespace
}  // namespace voltaro
