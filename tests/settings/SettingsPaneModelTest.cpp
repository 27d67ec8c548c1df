/*
 * Checks the settings pane's plain data and the charge limit flow without any widgets. The pane
 * tests fill a SettingsInputs, pass it to settingsPane() and compare the rows and flags that come
 * back, so one inputs object can be altered and asked again within a test. The ChargeLimitFlow
 * tests run against a fake backend, with a ManualLoop that can hold background work. They start a
 * read or a choice, look at the state while the work is held, then release it and run the loop
 * until idle to see the result.
 */
#include "settings/SettingsPaneModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "system/ChargeLimit.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeChargeLimitBackend.h"

namespace voltaro {
namespace {

using K = DeviceKind;

BatteryReading reading(std::int64_t level) { return {level, ChargeState::onBattery, 1000}; }

Accessory accessory(const std::string& name) {
  Accessory a;
  a.name = name;
  a.level = 50;
  return a;
}

// A K::mac entry fills two places: the readings map, like the other kinds, and macReading. The low
// power and charging sections follow macReading, so a list without K::mac gives inputs for a
// computer with no battery.
SettingsInputs withDevices(std::initializer_list<K> kinds) {
  SettingsInputs inputs;
  for (K kind : kinds) inputs.readings[kind] = reading(50);
  if (inputs.readings.contains(K::mac)) inputs.macReading = reading(50);
  return inputs;
}

// The watch is expected in each case though no case gives it a reading, while the tablet's row
// appears just in the case that has one. The last field turns false for a device that is the only
// one still shown: with phone and watch hidden, the computer's checkbox is on but can't be
// switched off.
TEST(SettingsPaneTest, DeviceChecksAndTheLastShownDevice) {
  struct Case {
    const char* name;
    std::initializer_list<K> readings;
    std::set<K> hidden;
    std::vector<DeviceCheck> expected;
  };
  const Case cases[] = {
      {"phone and computer only",
       {K::iPhone, K::mac},
       {},
       {{K::iPhone, "Phone", true, true}, {K::watch, "Watch", true, true}, {K::mac, "Desk Linux", true, true}}},
      {"only the computer left shown",
       {K::iPhone, K::mac},
       {K::iPhone, K::watch},
       {{K::iPhone, "Phone", false, true}, {K::watch, "Watch", false, true}, {K::mac, "Desk Linux", true, false}}},
      {"tablet with a reading",
       {K::iPad, K::mac},
       {},
       {{K::iPhone, "Phone", true, true},
        {K::iPad, "Tablet", true, true},
        {K::watch, "Watch", true, true},
        {K::mac, "Desk Linux", true, true}}},
  };
  for (const Case& c : cases) {
    SettingsInputs inputs = withDevices(c.readings);
    inputs.computerName = "Desk Linux";  // the computer's checkbox shows its own name
    inputs.settings.hiddenDevices = c.hidden;
    EXPECT_EQ(settingsPane(inputs).devices, c.expected) << c.name;
  }
}

TEST(SettingsPaneTest, AccessoryChoicesScrollFromSevenAndKeepHiddenOnes) {
  // Six and seven sit on either side of the point where the list begins to scroll. The number of
  // choices must equal the count both times, so scrolling drops no row.
  for (int count : {6, 7}) {
    SettingsInputs inputs = withDevices({K::mac});
    AccessoryList list;
    for (int i = 0; i < count; ++i) list.accessories.push_back(accessory("Device " + std::to_string(i)));
    inputs.snapshot.accessories = list;
    SettingsPane pane = settingsPane(inputs);
    EXPECT_EQ(pane.accessoryChoices.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(pane.accessoriesScroll, count == 7) << count;

    // The accessories are still in the snapshot here, so the empty list comes from the setting
    // alone.
    inputs.settings.showsAccessories = false;
    EXPECT_TRUE(settingsPane(inputs).accessoryChoices.empty());
  }

  // A phone's accessory is offered, and a hidden one that is gone stays listed, off.
  SettingsInputs inputs = withDevices({K::iPhone, K::mac});
  DeviceReport report;
  report.device = K::iPhone;
  report.reading = reading(40);
  report.accessories = AccessoryList{{accessory("Buds")}, 900};
  inputs.snapshot.reports[K::iPhone] = report;
  // The hidden map keeps the display name beside the key. That is how a device missing from the
  // snapshot and the reports can still be listed by name. The keys are lower case: "Buds" above is
  // expected under "buds".
  inputs.settings.hiddenAccessories["old keyboard"] = "Old Keyboard";
  std::vector<AccessoryChoice> choices = settingsPane(inputs).accessoryChoices;
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0], (AccessoryChoice{"buds", "Buds", true}));
  EXPECT_EQ(choices[1], (AccessoryChoice{"old keyboard", "Old Keyboard", false}));

  // The desktop's devices are listed whether Bluetooth devices are shown or not.
  inputs.snapshot.desktopDevices = {{"kdeconnect:a", "Pixel 7", DesktopDevice::Kind::phone, 64, false, true, 900}};
  // "old keyboard" is still in the hidden map at this point, yet the expected list leaves it out.
  // With Bluetooth devices off, hidden entries from the desktop, such as "upower:gone", stay
  // listed while Bluetooth ones go.
  inputs.settings.hiddenAccessories["upower:gone"] = "Receiver Mouse";
  inputs.settings.showsAccessories = false;
  EXPECT_EQ(settingsPane(inputs).accessoryChoices,
            (std::vector<AccessoryChoice>{{"kdeconnect:a", "Pixel 7", true}, {"upower:gone", "Receiver Mouse", false}}));
}

TEST(SettingsPaneTest, SectionsFollowTheMacReadingAndSupport) {
  SettingsInputs inputs = withDevices({K::iPhone, K::mac});
  inputs.lowPowerSupported = true;
  inputs.hasChargeLimit = true;
  // Given out of order on purpose: the picker's list is expected to rise from 80 to 90, with
  // "Off", stored as 100, put in front.
  inputs.availableLimits = {90, 80};
  SettingsPane pane = settingsPane(inputs);
  EXPECT_TRUE(pane.showsLowPowerSection);
  EXPECT_TRUE(pane.showsLowPowerCaption);
  EXPECT_EQ(pane.lowPowerLevels.front(), (LabelledValue{0, "Never"}));
  EXPECT_EQ(pane.lowPowerLevels.back(), (LabelledValue{50, "50%"}));
  EXPECT_TRUE(pane.showsChargingSection);
  EXPECT_TRUE(pane.showsChargeLimitPicker);
  EXPECT_EQ(pane.chargeLimits,
            (std::vector<LabelledValue>{{100, "Off"}, {80, "80%"}, {90, "90%"}}));

  // Level 0 is "Never". The section stays, since the feature is still supported, but its caption
  // goes.
  inputs.autoLowPowerLevel = 0;
  EXPECT_FALSE(settingsPane(inputs).showsLowPowerCaption);
  // With no limits to offer the picker goes, while hasChargeLimit keeps the charging section in
  // place.
  inputs.availableLimits.clear();
  EXPECT_FALSE(settingsPane(inputs).showsChargeLimitPicker);
  EXPECT_TRUE(settingsPane(inputs).showsChargingSection);

  inputs.lowPowerSupported = false;
  EXPECT_FALSE(settingsPane(inputs).showsLowPowerSection);

  // A computer without a battery: neither section.
  inputs.lowPowerSupported = true;
  // The readings map still holds K::mac, so this shows that both sections depend on macReading and
  // not on the map.
  inputs.macReading.reset();
  pane = settingsPane(inputs);
  EXPECT_FALSE(pane.showsLowPowerSection);
  EXPECT_FALSE(pane.showsChargingSection);
  EXPECT_FALSE(pane.showsChargeLimitPicker);
}

TEST(SettingsPaneTest, LoginHoverUpdatesAndVersionRows) {
  // The last four flags are the expected results in the order the loop checks them: switch on,
  // switch usable, approval row, install caption. The caption follows the installed flag alone,
  // while a copy that is not installed keeps a usable switch as long as login is already enabled.
  struct Case {
    bool installed;
    ServiceStatus status;
    bool on, enabled, approval, caption;
  };
  const Case cases[] = {
      {true, ServiceStatus::notRegistered, false, true, false, false},
      {false, ServiceStatus::notRegistered, false, false, false, true},  // outside the install prefix
      {false, ServiceStatus::enabled, true, true, false, true},          // can still be switched off
      {true, ServiceStatus::requiresApproval, false, true, true, false},
  };
  for (const Case& c : cases) {
    SettingsInputs inputs = withDevices({K::mac});
    inputs.isInstalledCopy = c.installed;
    inputs.loginStatus = c.status;
    SettingsPane pane = settingsPane(inputs);
    EXPECT_EQ(pane.loginOn, c.on);
    EXPECT_EQ(pane.loginEnabled, c.enabled);
    EXPECT_EQ(pane.showsLoginApproval, c.approval);
    EXPECT_EQ(pane.showsInstallCaption, c.caption);
  }

  SettingsInputs inputs = withDevices({K::mac});
  inputs.trayHoverSupported = false;
  SettingsPane pane = settingsPane(inputs);
  EXPECT_FALSE(pane.showsHoverRow);
  // With no version set, the prefix is left standing with its trailing space.
  EXPECT_EQ(pane.versionRow, "Version ");
  EXPECT_FALSE(pane.updateSwitchesEnabled);
  EXPECT_TRUE(pane.showsUpdatesCaption);
  EXPECT_FALSE(pane.checkForUpdatesEnabled);

  inputs.version = "2.3";
  inputs.updatesAvailable = true;
  inputs.canCheckForUpdates = true;
  pane = settingsPane(inputs);
  EXPECT_EQ(pane.versionRow, "Version 2.3");
  EXPECT_TRUE(pane.updateSwitchesEnabled);
  EXPECT_FALSE(pane.showsUpdatesCaption);
  EXPECT_TRUE(pane.checkForUpdatesEnabled);
}

TEST(SettingsPaneTest, LevelChangesCallTheHelperOnlyWhenSwitchingOn) {
  // The first flag asks for the helper and the second for a fresh evaluation. Going from 20 to 0
  // needs no helper but must still be evaluated, 0 to 30 needs both, and an unchanged 20 needs
  // neither.
  EXPECT_EQ(callsForLevelChange(20, 0), (LevelChangeCalls{false, true}));
  EXPECT_EQ(callsForLevelChange(0, 30), (LevelChangeCalls{true, true}));
  EXPECT_EQ(callsForLevelChange(20, 20), (LevelChangeCalls{false, false}));
}

// The member order matters: flow holds references to loop and chargeLimit, so it is built after
// them and destroyed before them.
class ChargeLimitFlowTest : public ::testing::Test {
 protected:
  ChargeLimitFlowTest()
      : chargeLimit([this]() -> std::unique_ptr<ChargeLimitBackend> {
          auto fake = std::make_unique<testing::FakeChargeLimitBackend>();
          fake->offered = std::vector<std::int64_t>{80, 90};
          // Ownership goes to the caller with the return. The raw pointer is kept so that a test
          // can change what the backend reports after it has been handed over.
          backend = fake.get();
          return fake;
        }) {
    // The tests use backend directly, so the factory must have run before their bodies start.
    chargeLimit.availableLimits();  // makes the client
    flow.onChange = [this] { ++changes; };
  }

  ManualLoop loop;
  testing::FakeChargeLimitBackend* backend = nullptr;
  ChargeLimit chargeLimit;
  ChargeLimitFlow flow{loop, chargeLimit};
  int changes = 0;
  ScopedLogCapture logs;
};

TEST_F(ChargeLimitFlowTest, ReadRunsInTheBackgroundAndNoLimitReadsOff) {
  // Held work keeps the read from finishing even though the loop runs until idle, so the level is
  // still empty. Once released, a backend with no limit reads as 100.
  loop.holdBackgroundWork(true);
  flow.read();
  loop.runUntilIdle();
  EXPECT_EQ(flow.level(), std::nullopt);  // the spinner
  loop.holdBackgroundWork(false);
  loop.runUntilIdle();
  EXPECT_EQ(flow.level(), 100);

  backend->current = 80;
  flow.read();
  loop.runUntilIdle();
  EXPECT_EQ(flow.level(), 80);
  // One change for each of the two finished reads.
  EXPECT_EQ(changes, 2);
}

TEST_F(ChargeLimitFlowTest, ChoiceShowsAtOnceAndRefusalFallsBack) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> before;  // in force when the pane opens
    bool accepts;
    std::optional<std::uint8_t> afterRefusal;  // what is read back
    std::int64_t shown;
    bool failed;
  };
  const Case cases[] = {
      {"accepted", 80, true, std::nullopt, 90, false},
      {"refused, read back", 80, false, 90, 90, true},
      {"refused, nothing read back, previous shown", 80, false, std::nullopt, 80, true},
      {"refused with no limit in force", std::nullopt, false, std::nullopt, 100, true},
  };
  for (const Case& c : cases) {
    backend->current = c.before;
    backend->accepts = c.accepts;
    flow.read();
    loop.runUntilIdle();

    loop.holdBackgroundWork(true);
    flow.choose(90);
    EXPECT_EQ(flow.level(), 90) << c.name;
    EXPECT_FALSE(flow.failed()) << c.name;
    // Set while the write is still held, so the earlier read saw the old limit and the read after
    // the refusal sees this one. In "refused, read back" the flow starts at 80, shows 90 at once,
    // is refused, then reads 90: the level stays 90 but failed() turns true.
    if (!c.accepts) backend->current = c.afterRefusal;
    loop.holdBackgroundWork(false);
    loop.runUntilIdle();
    EXPECT_EQ(flow.level(), c.shown) << c.name;
    EXPECT_EQ(flow.failed(), c.failed) << c.name;
    // The fake records the attempt even when it refuses it.
    EXPECT_EQ(backend->written.back(), 90) << c.name;
  }
}

TEST_F(ChargeLimitFlowTest, ResultsAfterThePaneClosedAreDropped) {
  loop.holdBackgroundWork(true);
  {
    ChargeLimitFlow shortLived{loop, chargeLimit};
    shortLived.onChange = [this] { ++changes; };
    // The flow is destroyed while its read is held. Its callback adds to the fixture's counter, so
    // a late result would leave changes at 1.
    shortLived.read();
  }
  loop.holdBackgroundWork(false);
  loop.runUntilIdle();
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace voltaro
