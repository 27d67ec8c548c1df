/*
 * Checks LowPowerMode, which follows battery readings and asks a helper to switch Low Power Mode.
 * evaluate() applies two rules: on at or below a level, once per discharge, and off when a charger
 * is newly connected. Both rules, like switchTo(), send a request through the connector, and the
 * new state is then read from the system, not from the reply. The fakes are fixture members, so
 * they outlive the mode a test holds locally. The last test covers the search of the tool's
 * listing that decides support.
 */
#include <gtest/gtest.h>

#include "system/LowPowerMode.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeHelperConnector.h"
#include "tests/support/FakeHelperService.h"
#include "tests/support/FakeSystemLowPowerState.h"
#include "tests/system/RecordingProcessRunner.h"

namespace voltaro {
namespace {

using testing::FakeHelperConnector;
using testing::FakeHelperService;
using testing::FakeSystemLowPowerState;
using testing::RecordingProcessRunner;

BatteryReading onBattery(std::int64_t level) { return {level, ChargeState::onBattery, 0}; }
BatteryReading charging(std::int64_t level) { return {level, ChargeState::charging, 0}; }

class LowPowerModeTest : public ::testing::Test {
 protected:
  std::unique_ptr<LowPowerMode> make(bool isSupported = true) {
    runner.outcome.output = isSupported ? "Currently in use:\n lowpowermode         0\n" : "Currently in use:\n";
    auto mode = std::make_unique<LowPowerMode>(
        LowPowerMode::Dependencies{defaults, service, connector, system, runner, "/usr/libexec/tool"});
    EXPECT_EQ(mode->isSupported(), isSupported);
    // Set after construction, so `changes` counts only what happens from here on.
    mode->onChange = [this] { ++changes; };
    return mode;
  }
  // Answers the outstanding request the way the helper and the system would.
  void completeSwitch(bool on) {
    // The flag is written before the reply and without setOn(), so no change notice comes and the
    // mode must read the new state when the reply arrives.
    system.isOn = on;
    connector.reply(true);
  }

  MemoryUserDefaults defaults;
  FakeHelperService service;
  FakeHelperConnector connector;
  FakeSystemLowPowerState system;
  RecordingProcessRunner runner;
  ScopedLogCapture logs;
  int changes = 0;
};

TEST_F(LowPowerModeTest, TurnsOnOncePerDischargeBelowTheLevel) {
  defaults.set(kAutoLowPowerLevelKey, std::int64_t{20});
  auto mode = make();

  mode->evaluate(onBattery(25));
  mode->evaluate(onBattery(21));
  EXPECT_TRUE(connector.requests.empty());

  // 20 equals the stored level and already triggers; 25 and 21 lie above it and did not.
  mode->evaluate(onBattery(20));
  ASSERT_EQ(connector.requests, std::vector<bool>{true});
  EXPECT_TRUE(mode->isSwitching());
  EXPECT_TRUE(
      logs.sink().contains("LowPowerMode", LogLevel::defaultLevel, "Battery at 20%, turning on Low Power Mode"));
  completeSwitch(true);
  EXPECT_TRUE(mode->isOn());
  EXPECT_FALSE(mode->isSwitching());

  mode->evaluate(onBattery(19));
  mode->evaluate(onBattery(18));
  EXPECT_EQ(connector.requests.size(), 1u);

  // Turned off by hand at 18: stays off while the level stays low.
  mode->switchTo(false);
  completeSwitch(false);
  EXPECT_FALSE(mode->isOn());
  mode->evaluate(onBattery(18));
  EXPECT_EQ(connector.requests, (std::vector<bool>{true, false}));

  // 21 is above the level and re-arms the rule, so the return to 20 sends the third request
  // without any charger in between.
  mode->evaluate(onBattery(21));
  mode->evaluate(onBattery(20));
  EXPECT_EQ(connector.requests, (std::vector<bool>{true, false, true}));
}

TEST_F(LowPowerModeTest, AlreadyOnAtTheLevelSendsNothingAndDisarms) {
  defaults.set(kAutoLowPowerLevelKey, std::int64_t{20});
  system.isOn = true;
  auto mode = make();
  mode->evaluate(onBattery(20));
  EXPECT_TRUE(connector.requests.empty());
  // Reaching the level uses up the attempt even when the mode was on already and no request was
  // needed.
  EXPECT_FALSE(mode->canTurnOnAutomatically());

  system.setOn(false);
  mode->evaluate(onBattery(19));
  EXPECT_TRUE(connector.requests.empty());
  // Power re-arms with a level set.
  mode->evaluate(charging(19));
  EXPECT_TRUE(mode->canTurnOnAutomatically());
  mode->evaluate(onBattery(19));
  // The mode was off while charging, so the charger rule had nothing to send and this is the only
  // request.
  EXPECT_EQ(connector.requests, std::vector<bool>{true});
}

TEST_F(LowPowerModeTest, ChargerRule) {
  struct Case {
    const char* name;
    std::optional<bool> turnsOff;  // none: never stored
    std::optional<std::int64_t> level;
    bool expectsOff;
  };
  // A missing charger setting counts as true, and the charger rule does not depend on the level:
  // with level 0 it still turns the mode off.
  const Case cases[] = {
      {"absent setting", std::nullopt, 20, true},
      {"stored true", true, std::nullopt, true},
      {"stored false", false, 20, false},
      {"level 0 keeps only the charger rule", std::nullopt, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults = MemoryUserDefaults();
    connector = FakeHelperConnector();
    if (c.turnsOff) defaults.set(kTurnsOffLowPowerWhenChargingKey, *c.turnsOff);
    if (c.level) defaults.set(kAutoLowPowerLevelKey, *c.level);
    system.isOn = true;
    auto mode = make();

    // A charger already connected at the first evaluation is not newly connected.
    mode->evaluate(charging(50));
    EXPECT_TRUE(connector.requests.empty());
    // Leaving the charger first makes the next reading a change from battery to power, which is
    // what the rule waits for; 50% is above every level used here, so the level rule stays out of
    // it.
    mode->evaluate(onBattery(50));
    mode->evaluate(charging(50));
    EXPECT_EQ(connector.requests, c.expectsOff ? std::vector<bool>{false} : std::vector<bool>{});
    if (c.expectsOff) {
      EXPECT_TRUE(logs.sink().contains("LowPowerMode", LogLevel::defaultLevel,
                                       "Charger connected, turning off Low Power Mode"));
      connector.reply(true);
    }
  }
}

TEST_F(LowPowerModeTest, LevelZeroNeverTurnsOn) {
  defaults.set(kAutoLowPowerLevelKey, std::int64_t{0});
  auto mode = make();
  for (std::int64_t level : {30, 5, 1}) mode->evaluate(onBattery(level));
  EXPECT_TRUE(connector.requests.empty());
}

TEST_F(LowPowerModeTest, NeverStoredSettingsOnlyTrackPower) {
  service.currentStatus = ServiceStatus::notRegistered;
  system.isOn = true;
  auto mode = make();
  mode->evaluate(onBattery(5));
  EXPECT_EQ(mode->wasOnPower(), false);
  mode->evaluate(charging(5));
  EXPECT_EQ(mode->wasOnPower(), true);
  // With nothing stored and the helper not enabled the rules do not act, although the mode is on
  // and a charger was just connected, which would otherwise turn it off.
  EXPECT_TRUE(connector.requests.empty());
  EXPECT_EQ(service.registerCalls, 0);
  EXPECT_TRUE(mode->canTurnOnAutomatically());

  // An enabled helper makes the defaults (level 20) apply.
  service.currentStatus = ServiceStatus::enabled;
  mode->evaluate(onBattery(5));
  mode->evaluate(charging(5));
  // At 5% the mode is on already, so the level rule sends nothing; the one request is the charger
  // rule turning it off.
  EXPECT_EQ(connector.requests, std::vector<bool>{false});
}

TEST_F(LowPowerModeTest, SettingOfAnotherTypeCountsAsStoredAndFallsBackToDefault) {
  service.currentStatus = ServiceStatus::notRegistered;
  // The key's presence is what counts as a choice, while text is no usable level, so the default
  // of 20 applies: 21 sends nothing, 20 does.
  defaults.set(kAutoLowPowerLevelKey, std::string("high"));
  auto mode = make();
  mode->evaluate(onBattery(21));
  EXPECT_TRUE(connector.requests.empty());
  mode->evaluate(onBattery(20));
  // The helper was not registered yet, so the automatic switch registers it on the way.
  EXPECT_EQ(service.registerCalls, 1);
  EXPECT_EQ(connector.requests, std::vector<bool>{true});
}

TEST_F(LowPowerModeTest, UnsupportedOrAbsentReadingDoesNothing) {
  defaults.set(kAutoLowPowerLevelKey, std::int64_t{20});
  auto unsupported = make(false);
  unsupported->evaluate(onBattery(10));
  unsupported->switchTo(true);
  EXPECT_FALSE(unsupported->wasOnPower().has_value());

  auto mode = make();
  mode->evaluate(std::nullopt);
  EXPECT_FALSE(mode->wasOnPower().has_value());
  EXPECT_TRUE(connector.requests.empty());
  // Both modes share the connector, so this also covers the ignored switchTo() of the unsupported
  // one.
  EXPECT_EQ(connector.connectCalls, 0);
}

TEST_F(LowPowerModeTest, SecondSwitchWhileInFlightIsIgnoredAndConnectionIsReused) {
  auto mode = make();
  mode->switchTo(true);
  mode->switchTo(true);
  // The second call came while the first was unanswered and was dropped, not queued.
  EXPECT_EQ(connector.requests.size(), 1u);
  // The reply's value is not trusted: the state comes from the system.
  connector.reply(true);
  EXPECT_FALSE(mode->isOn());
  mode->switchTo(true);
  EXPECT_EQ(connector.requests.size(), 2u);
  EXPECT_EQ(connector.connectCalls, 1);
}

TEST_F(LowPowerModeTest, ProxyErrorDropsTheConnection) {
  auto mode = make();
  mode->switchTo(true);
  connector.fail("Connection refused");
  EXPECT_TRUE(logs.sink().contains("LowPowerMode", LogLevel::error, "Couldn't reach the helper: Connection refused"));
  EXPECT_EQ(connector.invalidateCalls, 1);
  // The failed switch must not stay in flight, or the next switchTo() would be ignored; that one
  // then connects anew.
  EXPECT_FALSE(mode->isSwitching());
  mode->switchTo(true);
  EXPECT_EQ(connector.connectCalls, 2);
}

TEST_F(LowPowerModeTest, InvalidationDropsTheConnection) {
  auto mode = make();
  mode->switchTo(true);
  connector.reply(true);
  // The connection ends with no request outstanding, so only this notice can tell the mode to drop
  // it.
  connector.invalidateConnection();
  mode->switchTo(false);
  EXPECT_EQ(connector.connectCalls, 2);
}

TEST_F(LowPowerModeTest, EnsureHelper) {
  struct Case {
    const char* name;
    ServiceStatus status;
    ServiceStatus afterRegistering;
    std::string registerError;
    bool expected;
    int registerCalls;
  };
  // Only a helper that is not registered or not found gets registered; one waiting for approval is
  // left to the user through the settings. A registration error decides the result by itself, even
  // where the case lists enabled as the status to follow.
  const Case cases[] = {
      {"enabled", ServiceStatus::enabled, ServiceStatus::enabled, "", true, 0},
      {"requires approval", ServiceStatus::requiresApproval, ServiceStatus::enabled, "", false, 0},
      {"not registered, registers", ServiceStatus::notRegistered, ServiceStatus::enabled, "", true, 1},
      {"not found, needs approval after", ServiceStatus::notFound, ServiceStatus::requiresApproval, "", false, 1},
      {"registration fails", ServiceStatus::notRegistered, ServiceStatus::enabled, "Access denied", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service = FakeHelperService();
    service.currentStatus = c.status;
    service.statusAfterRegistering = c.afterRegistering;
    service.registerError = c.registerError;
    auto mode = make();
    EXPECT_EQ(mode->ensureHelper(), c.expected);
    EXPECT_EQ(service.registerCalls, c.registerCalls);
    EXPECT_EQ(mode->needsApproval(), !c.expected);
    EXPECT_EQ(service.openSettingsCalls, c.expected ? 0 : 1);
  }
  EXPECT_TRUE(logs.sink().contains("LowPowerMode", LogLevel::error, "Couldn't register the helper: Access denied"));
}

TEST_F(LowPowerModeTest, NeedsApprovalSendsNothing) {
  service.currentStatus = ServiceStatus::requiresApproval;
  auto mode = make();
  EXPECT_TRUE(mode->needsApproval());
  mode->switchTo(true);
  EXPECT_EQ(connector.connectCalls, 0);
  EXPECT_FALSE(mode->isSwitching());

  // Approved later: the next power-state change clears it.
  service.currentStatus = ServiceStatus::enabled;
  // The flag was off already, so the notice itself, not a changed state, makes the mode read the
  // helper's status again.
  system.setOn(false);
  EXPECT_FALSE(mode->needsApproval());
}

TEST_F(LowPowerModeTest, AnAdministratorsApprovalIsFollowedAtOnce) {
  service.currentStatus = ServiceStatus::requiresApproval;
  auto mode = make();
  ASSERT_TRUE(mode->needsApproval());
  int notices = 0;
  mode->addObserver([&] { ++notices; });

  // Enabled through the prompt, with no change of the power state.
  service.changeFromOutside(ServiceStatus::enabled);
  EXPECT_FALSE(mode->needsApproval());
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(changes, 1);

  // Disabled again by hand: the next switch asks first, as before.
  service.changeFromOutside(ServiceStatus::requiresApproval);
  EXPECT_TRUE(mode->needsApproval());
  service.changeFromOutside(ServiceStatus::requiresApproval);
  EXPECT_EQ(notices, 2) << "no notice without a change";

  // Gone with the object.
  mode.reset();
  // The destroyed mode must have withdrawn its callback from the service, or this call would reach
  // into freed memory.
  service.changeFromOutside(ServiceStatus::enabled);
}

TEST_F(LowPowerModeTest, RefreshPublishesOnlyChanges) {
  auto mode = make();
  mode->refresh();
  EXPECT_EQ(changes, 0);
  system.setOn(true);
  EXPECT_TRUE(mode->isOn());
  EXPECT_EQ(changes, 1);
}

TEST(PowerToolSupportTest, LooksForTheSettingInTheListing) {
  struct Case {
    const char* name;
    ProcessOutcome outcome;
    bool expected;
  };
  // The search is for the setting's name in whatever was captured: its value, a nonzero exit
  // status and bytes that are not valid UTF-8 make no difference. A launch failure leaves no
  // output to search.
  const Case cases[] = {
      {"listed", {std::nullopt, 0, "Currently in use:\n lowpowermode         0\n"}, true},
      {"listed with bad bytes and a failed exit", {std::nullopt, 1, "\xff\xfe lowpowermode 1\n"}, true},
      {"not listed", {std::nullopt, 0, "Currently in use:\n sleep 1\n"}, false},
      {"launch failure", {"No such file or directory", std::nullopt, ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingProcessRunner runner;
    runner.outcome = c.outcome;
    EXPECT_EQ(powerToolSupportsLowPowerMode(runner, "/opt/tool"), c.expected);
    ASSERT_EQ(runner.requests.size(), 1u);
    EXPECT_EQ(runner.requests[0].executable, "/opt/tool");
    EXPECT_EQ(runner.requests[0].arguments, std::vector<std::string>{"-g"});
    EXPECT_TRUE(runner.requests[0].capturesOutput);
    EXPECT_TRUE(runner.requests[0].discardsErrors);
  }
}

}  // namespace
}  // namespace voltaro
