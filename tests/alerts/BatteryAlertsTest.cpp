/*
 * Feeds readings to the alert rules at a fixed time and compares what comes back with written-out
 * results: alerts to raise first, then identifiers of notifications to withdraw. The rules depend
 * on what earlier checks left in the memories of a BatteryAlerts object, so the steps within a
 * case build on each other and can't be reordered. Devices, accessories and desktop devices enter
 * through separate check methods but share the limits seen here: low at 20, cleared at 25, full
 * cleared at 90. The stored JSON form of the memories is tested for an exact round trip and for
 * refusing malformed text.
 */
#include "alerts/BatteryAlerts.h"

#include <gtest/gtest.h>

namespace voltaro {
namespace {

// Passed as the current time to the checks. Reading ages are subtracted from it, so results don't
// depend on the real clock.
constexpr AbsoluteTime kNow = 800000000;

using Alert = BatteryAlerts::Alert;
using Changes = BatteryAlerts::Changes;
using Memory = BatteryAlerts::Memory;
using S = ChargeState;

// The subject goes in without a "low." or "full." prefix. Only the withdrawn identifiers in
// Changes carry one, as in "low.iphone".
Alert low(std::string subject, std::string name, std::int64_t level) {
  return {Alert::Kind::low, std::move(subject), std::move(name), level};
}
Alert full(std::string subject, std::string name, std::int64_t level) {
  return {Alert::Kind::full, std::move(subject), std::move(name), level};
}

// One device's readings over several checks, with what each check yields.
struct Step {
  std::int64_t level;
  ChargeState state;
  Changes expected;
  // Seconds before kNow at which the reading was taken.
  double age = 0;
};

// The alerts object is a by-value parameter that lives through the whole loop, so each step sees
// the memories left by the steps before it, while the caller's object stays untouched.
void runSteps(DeviceKind kind, const std::vector<Step>& steps, std::optional<DeviceKind> skipped = std::nullopt,
              BatteryAlerts alerts = {}) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& step = steps[i];
    const BatteryReading reading{step.level, step.state, kNow - step.age};
    EXPECT_EQ(alerts.checkDevices({{kind, reading}}, skipped, kNow), step.expected);
  }
}

TEST(BatteryAlertsTest, DeviceLowAndFullCrossings) {
  const Changes none;
  struct Case {
    const char* name;
    DeviceKind kind;
    std::vector<Step> steps;
    std::optional<DeviceKind> skipped;
  };
  // In the first case 20 raises the alert, 18 to 24 stay silent because the low state is
  // remembered, 25 withdraws it, 21 is still above the limit and 20 raises it again. The gap
  // between 20 and 25 keeps a level hovering at the limit from alerting repeatedly. A withdrawal
  // doesn't need an earlier alert: the computer first seen at 100 raised nothing, yet 90 yields
  // "full.mac".
  const Case cases[] = {
      {"low at 20, held to 24, cleared at 25, low again",
       DeviceKind::iPhone,
       {{20, S::onBattery, {{low("iphone", "Phone", 20)}, {}}},
        {18, S::onBattery, none},
        {22, S::onBattery, none},
        {24, S::charging, none},
        {25, S::charging, {{}, {"low.iphone"}}},
        {21, S::onBattery, none},
        {20, S::onBattery, {{low("iphone", "Phone", 20)}, {}}}}},
      {"charging is not low; unplugged it is",
       DeviceKind::iPhone,
       {{15, S::charging, none}, {15, S::pluggedIn, none}, {15, S::onBattery, {{low("iphone", "Phone", 15)}, {}}}}},
      {"unknown state counts as off power", DeviceKind::iPad, {{10, S::unknown, {{low("ipad", "Tablet", 10)}, {}}}}},
      {"31 minutes old is ignored, 30 is not",
       DeviceKind::watch,
       {{10, S::onBattery, none, 31 * 60}, {10, S::onBattery, {{low("watch", "Watch", 10)}, {}}, 30 * 60}}},
      {"full at first sight raises nothing until it drops to 90",
       DeviceKind::mac,
       {{100, S::full, none},
        {95, S::pluggedIn, none},
        {91, S::onBattery, none},
        {90, S::onBattery, {{}, {"full.mac"}}},
        {100, S::full, {{full("mac", "This computer", 100)}, {}}},
        {100, S::full, none}}},
      {"first sight below full, then full", DeviceKind::iPad,
       {{95, S::charging, none}, {100, S::full, {{full("ipad", "Tablet", 100)}, {}}}}},
      {"skipped kind: no low, still full",
       DeviceKind::mac,
       {{5, S::onBattery, none}, {100, S::full, {{full("mac", "This computer", 100)}, {}}}},
       DeviceKind::mac},
      {"low and full cleared in one check",
       DeviceKind::iPhone,
       {{10, S::onBattery, {{low("iphone", "Phone", 10)}, {}}},
        {100, S::full, {{full("iphone", "Phone", 100)}, {"low.iphone"}}},
        {15, S::onBattery, {{low("iphone", "Phone", 15)}, {"full.iphone"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No alerts object is passed, so each case begins without memories and its first step counts
    // as first sight.
    runSteps(c.kind, c.steps, c.skipped);
  }
}

TEST(BatteryAlertsTest, FirstSightCreatesMemoriesAndStaleReadingsChangeNothing) {
  BatteryAlerts alerts;
  const std::map<DeviceKind, BatteryReading> readings = {
      {DeviceKind::iPhone, {50, S::onBattery, kNow}},
      {DeviceKind::watch, {100, S::full, kNow - 1800}},
      {DeviceKind::mac, {10, S::onBattery, kNow - 1801}},
  };
  // The watch is full but seen for the first time, so that is only remembered. The computer at 10
  // would be low, but its reading is one second over the 1800 allowed.
  EXPECT_EQ(alerts.checkDevices(readings, std::nullopt, kNow), Changes{});
  // A stale reading leaves no memory either, so "mac" is absent and its next fresh reading will
  // still be a first sight.
  EXPECT_EQ(alerts.memories, (std::map<std::string, Memory>{{"iphone", {false, false}}, {"watch", {false, true}}}));
}

TEST(BatteryAlertsTest, DevicesAreCheckedInListingOrder) {
  BatteryAlerts alerts;
  // Without this memory the full computer would be at first sight and raise nothing.
  alerts.memories["mac"] = {false, false};
  // std::map sorts by key, so the order written here doesn't reach the check.
  const std::map<DeviceKind, BatteryReading> readings = {
      {DeviceKind::mac, {100, S::full, kNow}},
      {DeviceKind::watch, {3, S::onBattery, kNow}},
      {DeviceKind::iPhone, {20, S::unknown, kNow}},
  };
  const Changes changes = alerts.checkDevices(readings, std::nullopt, kNow);
  EXPECT_EQ(changes.alerts, (std::vector<Alert>{low("iphone", "Phone", 20), low("watch", "Watch", 3),
                                                full("mac", "This computer", 100)}));
}

// Without a level the accessory has no reading of its own; a test can then fill in left and right
// parts. The age is in seconds.
ConnectedAccessory accessory(std::string name, std::optional<std::int64_t> level, double age = 0) {
  ConnectedAccessory connected;
  connected.accessory.name = std::move(name);
  connected.accessory.level = level;
  connected.updatedAt = kNow - age;
  return connected;
}

TEST(BatteryAlertsTest, AccessoriesAlertOncePerSubjectAtTheLowestLevel) {
  BatteryAlerts alerts;
  // Only the parts have levels here, and the lower one, 12, decides.
  ConnectedAccessory buds = accessory("Tom\u2019s Buds", std::nullopt);
  buds.accessory.left = 12;
  buds.accessory.right = 40;
  // Names differing only in case share one subject. The first mouse at 30 gives way to the second
  // at 19. Alpha at 21 is just above the limit.
  const std::vector<ConnectedAccessory> first = {
      accessory("Magic Mouse", 30),
      accessory("magic mouse", 19),
      accessory("MAGIC MOUSE", 19),  // not strictly lower: the first name stays
      buds,
      accessory("Keyboard", 5, 1801),  // stale
      accessory("Pencil", std::nullopt),
      accessory("Alpha", 21),
  };
  EXPECT_EQ(alerts.checkAccessories(first, kNow),
            (Changes{{low("accessory.magic mouse", "magic mouse", 19), low("accessory.tom's buds", "Tom\u2019s Buds", 12)},
                     {}}));
  // Unlike a device, an accessory first seen above the limit leaves no memory: Alpha is missing
  // here.
  EXPECT_EQ(alerts.memories, (std::map<std::string, Memory>{{"accessory.magic mouse", {true, false}},
                                                            {"accessory.tom's buds", {true, false}}}));

  // The mouse at 24 is still held low, so it yields nothing. The buds now have a straight
  // apostrophe but match the subject stored under the curly one, so 25 withdraws their alert.
  const std::vector<ConnectedAccessory> later = {accessory("Magic Mouse", 24), accessory("Tom's Buds", 25),
                                                 accessory("Alpha", 20)};
  EXPECT_EQ(alerts.checkAccessories(later, kNow),
            (Changes{{low("accessory.alpha", "Alpha", 20)}, {"low.accessory.tom's buds"}}));
}

// An identifier is the alert kind, a dot and the subject. The "accessory." part keeps an
// accessory's subject apart from a device's.
TEST(BatteryAlertsTest, IdentifiersAndSubjects) {
  EXPECT_EQ(notificationIdentifier(Alert::Kind::low, alertSubject(DeviceKind::iPhone)), "low.iphone");
  EXPECT_EQ(notificationIdentifier(Alert::Kind::full, alertSubject(DeviceKind::mac)), "full.mac");
  EXPECT_EQ(notificationIdentifier(Alert::Kind::low, accessoryAlertSubject("Magic Mouse")),
            "low.accessory.magic mouse");
}

TEST(BatteryAlertsTest, StoredForm) {
  BatteryAlerts alerts;
  alerts.memories["iphone"] = {false, true};
  alerts.memories["accessory.magic mouse"] = {true, false};
  // Compared character by character, so key order counts: the map puts the accessory before
  // "iphone" although it was added second.
  const std::string text =
      R"({"memories":{"accessory.magic mouse":{"isLow":true,"isFull":false},"iphone":{"isLow":false,"isFull":true}}})";
  EXPECT_EQ(encodeBatteryAlerts(alerts), text);
  EXPECT_EQ(decodeBatteryAlerts(text), alerts);
  EXPECT_EQ(decodeBatteryAlerts(R"({"memories":{},"extra":1})"), BatteryAlerts{});

  // One bad or missing flag refuses the whole text instead of yielding partial memories, and
  // "memories" itself is required.
  const char* invalid[] = {
      R"({"memories":{"iphone":{"isLow":false}}})",
      R"({"memories":{"iphone":{"isLow":false,"isFull":1}}})",
      R"({"memories":{"iphone":{"isLow":null,"isFull":true}}})",
      R"({"memories":{"iphone":[]}})",
      R"({"memories":[]})",
      R"({})",
      R"([])",
      "{\"memories\":",
      "",
  };
  for (const char* bad : invalid) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(decodeBatteryAlerts(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace voltaro

namespace voltaro {
namespace {

// Desktop devices follow the devices' rules, each under its own id: two
// phones are two subjects.
TEST(BatteryAlertsTest, DesktopDevicesAlertUnderTheirIdsByTheDevicesRules) {
  // One object serves all the steps below, so each continues from the last.
  BatteryAlerts alerts;
  const auto named = [](const char* id, std::int64_t level, ChargeState state, AbsoluteTime at = kNow) {
    return BatteryAlerts::NamedReading{id, std::string("Phone ") + id, {level, state, at}};
  };
  struct NamedStep {
    const char* label;
    std::vector<BatteryAlerts::NamedReading> readings;
    Changes expected;
  };
  // Phone b is remembered as full in the first step, so 15 withdraws that in the second. Phone a
  // is absent from the third step, yet its low state survives and 25 withdraws it in the fourth.
  // Phone b can alert at 100 there because it has been below full since first sight.
  const NamedStep steps[] = {
      {"21 on battery, and a second phone full when first seen", {named("a", 21, S::onBattery), named("b", 100, S::full)}, {}},
      {"20 on battery alerts; 15 while charging does not",
       {named("a", 20, S::onBattery), named("b", 15, S::charging)},
       {{{Alert::Kind::low, "desktop.a", "Phone a", 20}}, {"full.desktop.b"}}},
      {"31 minutes old: ignored", {named("b", 10, S::onBattery, kNow - 1860)}, {}},
      {"back to 25 withdraws; full again alerts",
       {named("a", 25, S::charging), named("b", 100, S::full)},
       {{{Alert::Kind::full, "desktop.b", "Phone b", 100}}, {"low.desktop.a"}}},
  };
  for (const NamedStep& step : steps) {
    SCOPED_TRACE(step.label);
    EXPECT_EQ(alerts.checkNamed(step.readings, kNow), step.expected);
  }
}

}  // namespace
}  // namespace voltaro
