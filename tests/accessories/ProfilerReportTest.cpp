/*
 * Covers the reading of the profiler's JSON report from the smallest rule to the whole. Level
 * texts and minor types are tested alone first, then single devices wrapped in a minimal report,
 * then malformed reports, and last a recorded one. The central distinction is between no result,
 * for a report whose shape is wrong, and an empty list, for a valid report in which no device
 * qualifies.
 */
#include "accessories/ProfilerReport.h"

#include <gtest/gtest.h>

#include "AccessoryFixtures.h"

namespace voltaro {
namespace {

using Kind = Accessory::Kind;

// Characters that are not numeric are dropped before the rest is parsed as one integer, so "8 5"
// reads as 85. Clamping to 100 comes after parsing: the largest 64-bit value still yields 100,
// while one more cannot be parsed and yields nothing.
TEST(ProfilerReportTest, LevelTextKeepsNumericCharactersAndClamps) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> level;
  };
  const Case cases[] = {
      {"85%", 85},
      {"100 %", 100},
      {"120%", 100},
      {"-5%", 5},  // the sign is not numeric
      {"0%", 0},
      {"007", 7},
      {"n/a", std::nullopt},
      {"", std::nullopt},
      {"9223372036854775807%", 100},            // the largest 64-bit integer
      {"9223372036854775808%", std::nullopt},   // one past it
      {"99999999999999999999999", std::nullopt},
      {"½", std::nullopt},                      // numeric, but no decimal digit
      {"٨٥%", std::nullopt},                    // Arabic-Indic digits are not a decimal integer here
      {"8 5", 85},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(levelFromText(c.text), c.level);
  }
}

// The minor type is searched for known words regardless of case, so "Loudspeaker" counts as a
// speaker. Several texts fit two kinds, and there the order decides: "Keyboard/Pointing" and
// "Trackpad (Pointing)" must not become mice, although "Pointing Device" is one. An empty or
// unknown text gives other.
TEST(ProfilerReportTest, MinorTypeListsAreTestedInOrder) {
  struct Case {
    std::string minorType;
    Kind kind;
  };
  const Case cases[] = {
      {"Headphones", Kind::headphones}, {"Headset", Kind::headphones},     {"Hands-Free", Kind::headphones},
      {"Earbuds", Kind::headphones},    {"Speaker", Kind::speaker},        {"Loudspeaker", Kind::speaker},
      {"Audio/Video", Kind::speaker},   {"Keyboard", Kind::keyboard},      {"KEYBOARD", Kind::keyboard},
      {"Trackpad", Kind::trackpad},     {"Mouse", Kind::mouse},            {"Pointing Device", Kind::mouse},
      {"Gamepad", Kind::gameController}, {"Joystick", Kind::gameController}, {"Game Controller", Kind::gameController},
      {"Headset Controller", Kind::headphones},  // the first list wins
      {"Keyboard/Pointing", Kind::keyboard},     {"Trackpad (Pointing)", Kind::trackpad},
      {"Digital Pen", Kind::other},     {"", Kind::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minorType);
    EXPECT_EQ(kindFromMinorType(c.minorType), c.kind);
  }
}

// One controller whose connected array holds `devices` (a JSON object body).
std::string report(const std::string& devices) {
  // The text is pasted in unescaped, so callers supply valid JSON members, including the quotes
  // around the device name.
  return R"({"SPBluetoothDataType":[{"controller_properties":{},"device_connected":[{)" + devices + "}]}]}";
}

// A device is kept if it has a minor type, even an empty one, or a readable level, or a name that
// reveals its kind; an address alone is not enough. Its name must also have something left after
// trimming.
TEST(ProfilerReportTest, RetentionAndKindRules) {
  struct Case {
    std::string label;
    std::string devices;
    std::vector<Accessory> expected;
  };
  // The minor type has the first say on the kind, so "AirPods Max" can be a keyboard. The name is
  // consulted when the type is missing or matches nothing. Levels must be strings: the number 40
  // is not read, which leaves that Beacon with nothing to keep it.
  const Case cases[] = {
      {"kind by minor type whatever the name", R"("AirPods Max":{"device_minorType":"Keyboard"})",
       {{"AirPods Max", Kind::keyboard}}},
      {"kind by name without minor type", R"("Sam's AirPods":{"device_vendorID":"0x004C"})",
       {{"Sam's AirPods", Kind::headphones}}},
      {"kind by name when the minor type matches nothing", R"("Pencil Pro":{"device_minorType":"Digitizer"})",
       {{"Pencil Pro", Kind::pencil}}},
      {"nothing to go by", R"("Beacon":{"device_address":"00:11:22:33:44:55"})", {}},
      {"a minor type alone keeps it", R"("Beacon":{"device_minorType":""})", {{"Beacon", Kind::other}}},
      {"a level alone keeps it", R"("Beacon":{"device_batteryLevelCase":"40%"})",
       {{"Beacon", Kind::other, std::nullopt, std::nullopt, std::nullopt, 40}}},
      {"a level that is no text", R"("Beacon":{"device_batteryLevelMain":40})", {}},
      {"a level without digits", R"("Beacon":{"device_batteryLevelMain":"n/a"})", {}},
      {"a name of spaces only", "\" \\n \":{\"device_minorType\":\"Keyboard\"}", {}},
      {"a name trimmed", "\"\\t Pad \\n\":{\"device_minorType\":\"Trackpad\"}", {{"Pad", Kind::trackpad}}},
      {"all four levels",
       R"("Buds":{"device_minorType":"Headphones","device_batteryLevelMain":"1%","device_batteryLevelLeft":"2%",)"
       R"("device_batteryLevelRight":"3%","device_batteryLevelCase":"4%"})",
       {{"Buds", Kind::headphones, 1, 2, 3, 4}}},
      {"a device that is no object", R"("Dock":"attrib_on")", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parseProfilerReport(report(c.devices)), c.expected);
  }
}

// The key must hold a non-empty array made up of objects. A single wrong element, like the 3
// beside a valid controller, discards the whole report instead of giving a partial list.
TEST(ProfilerReportTest, NoResultUnlessTheShapeIsRight) {
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      R"({"SPBluetoothDataType":[]})",
      R"({"SPBluetoothDataType":{}})",
      R"({"SPBluetoothDataType":[{}, 3]})",
      R"({"SPUSBDataType":[{}]})",
      R"({"SPBluetoothDataType":[{"device_connected":[{"Mouse":{"device_minorType":"Mouse"}}]})",  // cut short
      testing::accessoryFixture("profiler-no-controllers.json"),
  };
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes);
    // Comparing with nullopt matters: an empty list would be a valid answer and must not pass
    // here.
    EXPECT_EQ(parseProfilerReport(bytes), std::nullopt);
  }
  // A controller without connected devices is a result: an empty list.
  EXPECT_EQ(parseProfilerReport(R"({"SPBluetoothDataType":[{}]})"), std::vector<Accessory>{});
  EXPECT_EQ(parseProfilerReport(testing::accessoryFixture("profiler-no-devices.json")), std::vector<Accessory>{});
}

TEST(ProfilerReportTest, ReadsOnlyConnectedArraysOfObjects) {
  const auto accessories = parseProfilerReport(testing::accessoryFixture("profiler-desk.json"));
  // Stops the test when there is no result, since the list is dereferenced below.
  ASSERT_TRUE(accessories);
  // The speaker and the AirPods are listed without any level; their minor type or name is enough
  // to keep them.
  const std::vector<Accessory> expected = {
      {"Desk Speaker", Kind::speaker},
      {"Jordan’s AirPods Pro", Kind::headphones},
      {"Magic Keyboard with Touch ID", Kind::keyboard, 85},
      {"Magic Mouse", Kind::mouse, 100},
      {"Magic Trackpad", Kind::trackpad, 100},
      {"Xbox Wireless Controller", Kind::gameController, 5},
  };
  // Report order is not kept by the JSON reader for keys of one object; compare as sets.
  auto sorted = *accessories;
  // Sorts by bytes, which is enough because the names differ. The order users see is made
  // elsewhere, in MacAccessories.
  std::sort(sorted.begin(), sorted.end(), [](const Accessory& a, const Accessory& b) { return a.name < b.name; });
  EXPECT_EQ(sorted, expected);
}

}  // namespace
}  // namespace voltaro
