#include "accessories/MacAccessories.h"

#include <gtest/gtest.h>

#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

using Kind = Accessory::Kind;
using Level = std::optional<std::int64_t>;
constexpr Level none = std::nullopt;

BluetoothDevice connected(std::string name, std::optional<std::string> minorType, Level level = none) {
  BluetoothDevice device;
  device.name = std::move(name);
  device.isConnected = true;
  device.minorType = std::move(minorType);
  device.level = level;
  return device;
}

class FakeAccessorySource final : public AccessorySource {
 public:
  std::optional<AccessorySourceSet> set;
  std::optional<AccessorySourceSet> current() const override { return set; }
  void observeChanges(std::function<void()>) override {}
};

TEST(AccessoryRules, TheDeskOfRecordedDevices) {
  // Earbuds with pieces and a case, a keyboard completed from the listing, a
  // controller known by its name alone, one device not connected.
  BluetoothDevice buds = connected("Jordan’s AirPods Pro", "Headphones");
  buds.vendorId = "0x004C";
  buds.left = 80;
  buds.right = 75;
  buds.chargingCase = 43;
  BluetoothDevice away = connected("Travel Mouse", "Mouse", 50);
  away.isConnected = false;
  const AccessorySourceSet set{
      {connected("Xbox Wireless Controller", std::nullopt, 5), connected("Magic Trackpad", "Trackpad", 100), buds,
       connected(" Magic Keyboard with Touch ID\n", "Keyboard"), connected("Desk Speaker", "Loudspeaker", 70),
       connected("Magic Mouse", "Mouse", 100), away},
      {{"magic keyboard with touch id", 85, false}, {"Travel Mouse", 10, false}}};
  const std::vector<Accessory> expected = {
      {"Desk Speaker", Kind::speaker, 70},
      {"Jordan’s AirPods Pro", Kind::headphones, none, 80, 75, 43},
      {"Magic Keyboard with Touch ID", Kind::keyboard, 85},
      {"Magic Mouse", Kind::mouse, 100},
      {"Magic Trackpad", Kind::trackpad, 100},
      {"Xbox Wireless Controller", Kind::gameController, 5},
  };
  EXPECT_EQ(accessoriesFrom(set), expected);
}

TEST(AccessoryRules, WhichDevicesQualifyAndHowTheyRead) {
  struct Case {
    std::string label;
    BluetoothDevice device;
    std::vector<PowerListingEntry> listing;
    std::optional<Accessory> expected;  // none: left out
  };
  BluetoothDevice vendorOnly = connected("Thing", std::nullopt);
  vendorOnly.vendorId = "0x004C";
  BluetoothDevice caseOnly = connected("Buds", "Headphones");
  caseOnly.chargingCase = 60;
  BluetoothDevice outOfRange = connected("Pad", "Trackpad", 140);
  outOfRange.left = -3;
  const Case cases[] = {
      {"no minor type, vendor or level", connected("Thing", std::nullopt), {}, std::nullopt},
      {"a minor type alone keeps it without a level", connected("Thing", "Peripheral"), {}, Accessory{"Thing"}},
      {"a vendor alone keeps it", vendorOnly, {}, Accessory{"Thing"}},
      {"a level alone keeps it", connected("Thing", std::nullopt, 9), {}, Accessory{"Thing", Kind::other, 9}},
      {"a name of spaces", connected("   ", "Mouse", 5), {}, std::nullopt},
      {"minor type before the name", connected("Keyboard Mouse", "Keyboard", 1), {},
       Accessory{"Keyboard Mouse", Kind::keyboard, 1}},
      {"trackpads before pointing devices", connected("X", "Pointing Trackpad", 1), {},
       Accessory{"X", Kind::trackpad, 1}},
      {"an unknown minor type guesses from the name", connected("Apple Pencil", "Digital Pen", 1), {},
       Accessory{"Apple Pencil", Kind::pencil, 1}},
      {"levels are clamped", outOfRange, {}, Accessory{"Pad", Kind::trackpad, 100, 0}},
      {"any level keeps the listing out", caseOnly, {{"Buds", 90, false}},
       Accessory{"Buds", Kind::headphones, none, none, none, 60}},
      {"the listing matches by key, trimmed", connected("Sam’s Mouse", "Mouse"), {{" sam's mouse ", 42, true}},
       Accessory{"Sam’s Mouse", Kind::mouse, 42}},
      {"the last entry of a name wins, even without a level", connected("Mouse", "Mouse"),
       {{"Mouse", 42, false}, {"MOUSE", none, false}}, Accessory{"Mouse", Kind::mouse}},
      {"an entry of another name", connected("Mouse", "Mouse"), {{"Mouse 2", 42, false}},
       Accessory{"Mouse", Kind::mouse}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto result = accessoriesFrom({{c.device}, c.listing});
    EXPECT_EQ(result, c.expected ? std::vector<Accessory>{*c.expected} : std::vector<Accessory>{});
  }
}

TEST(AccessoryRules, SortsNaturallyAndKeepsEqualNamesInSourceOrder) {
  const AccessorySourceSet set{{connected("keyboard 10", std::nullopt, 1), connected("Keyboard 2", std::nullopt, 2),
                                connected("Mouse", std::nullopt, 3), connected("Mouse", std::nullopt, 4)},
                               {}};
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& accessory : accessoriesFrom(set)) order.emplace_back(accessory.name, accessory.level.value_or(-1));
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"Keyboard 2", 2}, {"keyboard 10", 1}, {"Mouse", 3}, {"Mouse", 4}}));
}

TEST(MacAccessories, HandsTheResultBackOnTheLoop) {
  ManualLoop loop;
  FakeAccessorySource source;
  MacAccessories accessories(loop, source);
  const auto readOnce = [&] {
    std::optional<MacAccessories::Result> received;
    accessories.read([&](MacAccessories::Result result) { received = std::move(result); });
    EXPECT_FALSE(received) << "never inside read()";
    loop.runUntilIdle();
    EXPECT_TRUE(received);
    return received.value_or(std::vector<Accessory>{{"sentinel"}});
  };

  EXPECT_EQ(readOnce(), std::nullopt) << "Bluetooth unreadable";
  source.set = AccessorySourceSet{};
  EXPECT_EQ(readOnce(), std::vector<Accessory>{}) << "read, nothing connected";
  source.set->devices.push_back(connected("Mouse", "Mouse"));
  source.set->listing.push_back({"Mouse", 30, false});
  EXPECT_EQ(readOnce(), (std::vector<Accessory>{{"Mouse", Kind::mouse, 30}}));
}

}  // namespace
}  // namespace voltaro
