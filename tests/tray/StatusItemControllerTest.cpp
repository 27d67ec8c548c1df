/*
 * Runs the status item controller against a fake tray, a fake panel and a model whose event loop
 * is turned by hand. Tests raise events by calling the callbacks on the tray and the panel, then
 * read what those fakes recorded. Changes of battery and low power are drawn on a later turn, so
 * runUntilIdle() has to come before the check, while a changed setting is drawn at once. Closing
 * after the pointer leaves depends on a delay, which passes only when the loop is advanced.
 */
#include "tray/StatusItemController.h"

#include <gtest/gtest.h>

#include "testing/MemoryLogSink.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakeHelperConnector.h"
#include "tests/support/FakeHelperService.h"
#include "tests/support/FakeProcessRunner.h"
#include "tests/support/FakeStatusPanel.h"
#include "tests/support/FakeSystemLowPowerState.h"
#include "tests/support/FakeTrayItem.h"

namespace voltaro {
namespace {

using testing::FakeHelperConnector;
using testing::FakeHelperService;
using testing::FakeStatusPanel;
using testing::FakeSystemLowPowerState;
using testing::FakeTrayItem;
using testing::ModelHarness;
using Strings = std::vector<std::string>;

// Tests use fractions of the delay where timing matters. Elsewhere they advance by a whole second
// and expect the panel to be closed, so the delay must stay below that.
constexpr double kHoverClose = StatusItemController::kHoverCloseDelaySeconds;

// The shared start for the tests: 50% on battery, low power off. The controller is not built here,
// so a test can store settings or change the battery first.
class StatusItemControllerTest : public ::testing::Test {
 protected:
  StatusItemControllerTest() {
    // The answer is prepared before LowPowerMode is given the runner, so a query finds low power
    // off.
    runner.answerOutput("/tool", "lowpowermode 0\n");
    lowPower = std::make_unique<LowPowerMode>(
        LowPowerMode::Dependencies{h.defaults, service, connector, lowPowerSystem, runner, "/tool"});
    h.setBattery(50, ChargeState::onBattery);
    h.started();
  }

  // hover is whether the tray can report the pointer. It is separate from the user's setting, and
  // opening on hover needs both.
  StatusItemController& make(bool hover = false) {
    tray = std::make_unique<FakeTrayItem>(hover);
    controller = std::make_unique<StatusItemController>(
        StatusItemDependencies{h.loop, h.defaults, *h.model, *lowPower, *tray, panel});
    return *controller;
  }

  // Setting the battery changes only the source; firing the notification makes the model read it.
  // The drawing is still to come afterwards. A failed ASSERT here leaves this helper, not the
  // calling test.
  void changeBattery(std::int64_t level, ChargeState state) {
    h.setBattery(level, state);
    ASSERT_TRUE(h.powerChanges.fire());
  }

  // Needs a controller made by make(): its first drawing is what guarantees that the list is not
  // empty.
  const MenuBarImage& lastImage() const { return tray->images.back(); }

  ScopedLogCapture logs;
  ModelHarness h;
  FakeHelperService service;
  FakeHelperConnector connector;
  FakeSystemLowPowerState lowPowerSystem;
  FakeProcessRunner runner;
  std::unique_ptr<LowPowerMode> lowPower;
  FakeStatusPanel panel;
  std::unique_ptr<FakeTrayItem> tray;
  // Declared last and so destroyed first, while the tray, the panel and the model it was given
  // still exist.
  std::unique_ptr<StatusItemController> controller;
};

TEST_F(StatusItemControllerTest, DrawsAtOnceFromTheCurrentValues) {
  h.defaults.set(kMenuBarPercentageKey, std::string("hidden"));
  h.defaults.set(kShowsChargingBoltKey, false);
  StatusItemController& c = make();
  // The loop has not run since make(), so this drawing was made during construction.
  ASSERT_EQ(tray->images.size(), 1u);
  EXPECT_EQ(lastImage().glyph, MenuBarGlyph::batteryIcon);
  EXPECT_EQ(lastImage().title, "");
  EXPECT_EQ(c.shownPercentage(), PercentageSetting::hidden);
  EXPECT_FALSE(c.shownBolt());
  EXPECT_EQ(tray->toolTips, (std::vector<Strings>{{"Studio: 50%, On battery"}}));
}

TEST_F(StatusItemControllerTest, EachObservedChangeDrawsOnceAfterIt) {
  make();
  changeBattery(45, ChargeState::onBattery);
  EXPECT_EQ(tray->images.size(), 1u);  // drawn on the next turn, not inside the model's write
  h.loop.runUntilIdle();
  ASSERT_EQ(tray->images.size(), 2u);
  EXPECT_EQ(lastImage().title, "45%");
  EXPECT_EQ(tray->toolTips.back(), Strings{"Studio: 45%, On battery"});

  lowPowerSystem.setOn(true);
  h.loop.runUntilIdle();
  ASSERT_EQ(tray->images.size(), 3u);
  EXPECT_EQ(lastImage().tint, MenuBarTint::yellow);

  // Low Power Mode also reports the helper's approval; that draws nothing.
  service.currentStatus = ServiceStatus::requiresApproval;
  lowPower->refresh();
  // Proves that the new status did arrive, so the unchanged image count below means it was ignored
  // and not missed.
  ASSERT_TRUE(lowPower->needsApproval());
  // Nor does a change the item does not show (a phone's report): only the tooltip follows it.
  h.model->receiveReport(DeviceReport{DeviceKind::iPhone, BatteryReading{30, ChargeState::charging, h.loop.now()}});
  h.loop.runUntilIdle();
  EXPECT_EQ(tray->images.size(), 3u);
  EXPECT_EQ(tray->toolTips.back(), (Strings{"Phone: 30%, Charging", "Studio: 45%, On battery"}));

  // Two changes before the redraw runs: one drawing, of the latest values.
  changeBattery(44, ChargeState::onBattery);
  // Both changes are made before the loop runs. The count goes from 3 to 4, not 5, and the one
  // image has the new title and the new tint.
  lowPowerSystem.setOn(false);
  h.loop.runUntilIdle();
  ASSERT_EQ(tray->images.size(), 4u);
  EXPECT_EQ(lastImage().title, "44%");
  EXPECT_EQ(lastImage().tint, MenuBarTint::none);

  // The redraws keep following changes.
  changeBattery(10, ChargeState::onBattery);
  h.loop.runUntilIdle();
  ASSERT_EQ(tray->images.size(), 5u);
  EXPECT_EQ(lastImage().tint, MenuBarTint::red);
}

// A redraw is decided by level and state, not by the whole reading. Comparing the time too would
// redraw the icon at each heartbeat.
TEST_F(StatusItemControllerTest, AHeartbeatWithTheSameLevelAndStateDrawsNothing) {
  make();
  const AbsoluteTime before = h.model->reading()->updatedAt;
  h.loop.advance(MacModel::kHeartbeatSeconds);
  h.loop.runUntilIdle();
  ASSERT_GT(h.model->reading()->updatedAt, before);  // the model did take a new reading
  EXPECT_EQ(tray->images.size(), 1u);
  EXPECT_EQ(tray->toolTips.size(), 1u);

  // A new level after it is drawn, with the new reading.
  changeBattery(49, ChargeState::onBattery);
  h.loop.runUntilIdle();
  ASSERT_EQ(tray->images.size(), 2u);
  EXPECT_EQ(lastImage().title, "49%");
}

// The plug looks the same with low power on or off, so without a reading a change of it must not
// draw.
TEST_F(StatusItemControllerTest, LowPowerModeIsNotFollowedWithoutAReading) {
  // A level of -1 leaves the model without a reading.
  changeBattery(-1, ChargeState::unknown);
  h.loop.runUntilIdle();
  make();
  EXPECT_EQ(lastImage().glyph, MenuBarGlyph::plugSymbol);
  lowPowerSystem.setOn(true);
  h.loop.runUntilIdle();
  EXPECT_EQ(tray->images.size(), 1u);

  changeBattery(60, ChargeState::onBattery);
  h.loop.runUntilIdle();
  ASSERT_EQ(tray->images.size(), 2u);
  // The mode was switched on while the plug was showing; the drawing for the new reading takes its
  // current value.
  EXPECT_EQ(lastImage().tint, MenuBarTint::yellow);
}

// The loop is not run between writing a setting and checking the count, which shows that settings
// are applied during the write.
TEST_F(StatusItemControllerTest, DefaultsRedrawOnlyWhenAShownSettingChanged) {
  StatusItemController& c = make();
  h.defaults.set("showsTimeLeft", false);
  h.defaults.set(kOpensOnHoverKey, false);
  // An unknown text reads as the `outside` already shown.
  h.defaults.set(kMenuBarPercentageKey, std::string("sideways"));
  EXPECT_EQ(tray->images.size(), 1u);

  h.defaults.set(kMenuBarPercentageKey, std::string("hidden"));
  ASSERT_EQ(tray->images.size(), 2u);
  EXPECT_EQ(lastImage().title, "");
  EXPECT_EQ(c.shownPercentage(), PercentageSetting::hidden);

  // On battery no bolt shows either way: the setting is taken, nothing is drawn.
  h.defaults.set(kShowsChargingBoltKey, false);
  EXPECT_FALSE(c.shownBolt());
  EXPECT_EQ(tray->images.size(), 2u);
  // Charging makes the bolt setting visible. The image still has no bolt, so the value stored
  // while on battery was kept.
  changeBattery(50, ChargeState::charging);
  h.loop.runUntilIdle();
  ASSERT_EQ(tray->images.size(), 3u);
  EXPECT_FALSE(lastImage().showsBolt);
  h.defaults.set(kShowsChargingBoltKey, std::string("yes"));  // not a Boolean: true again
  ASSERT_EQ(tray->images.size(), 4u);
  EXPECT_TRUE(c.shownBolt());
  EXPECT_TRUE(lastImage().showsBolt);
  // Running the loop shows that the immediate drawing did not leave a second one queued.
  h.loop.runUntilIdle();
  EXPECT_EQ(tray->images.size(), 4u);
}

// "present" shows the panel and "key" gives it the keyboard; a click does both, in that order.
TEST_F(StatusItemControllerTest, AClickOpensAndFocusesTheSecondCloses) {
  StatusItemController& c = make();
  tray->onClick(ScreenPoint{640, 12});
  EXPECT_EQ(panel.calls, (Strings{"present", "key"}));
  EXPECT_EQ(panel.requests.back(), (PanelRequest{ScreenPoint{640, 12}, false}));
  EXPECT_TRUE(c.isFocused());

  // A click without a position still counts as the second click and closes the panel.
  tray->onClick(std::nullopt);
  EXPECT_EQ(panel.calls, (Strings{"present", "key", "dismiss"}));
  EXPECT_FALSE(panel.presented);
  EXPECT_FALSE(c.isFocused());
}

// The tray records each request to hide or restore its tooltip, so the list must alternate, with
// one pair for each opening and closing.
TEST_F(StatusItemControllerTest, TheToolTipIsHiddenWhileThePanelIsOpen) {
  make(true);
  EXPECT_TRUE(tray->toolTipHidden.empty());
  tray->onClick(ScreenPoint{640, 12});
  EXPECT_EQ(tray->toolTipHidden, (std::vector<bool>{true}));
  panel.onCancel();
  EXPECT_EQ(tray->toolTipHidden, (std::vector<bool>{true, false}));
  // Each way of opening and closing, hover and the menu included.
  tray->onSettingsRequested();
  panel.onOutsideClick();
  tray->onPointerEnter();
  tray->onPointerExit();
  // Leaving the item only starts the delay; the panel closes once it has passed.
  h.loop.advance(kHoverClose);
  EXPECT_FALSE(panel.presented);
  EXPECT_EQ(tray->toolTipHidden, (std::vector<bool>{true, false, true, false, true, false}));
  // A close of a panel that is not open changes nothing.
  panel.onCancel();
  EXPECT_EQ(tray->toolTipHidden.size(), 6u);
}

// The argument of onResignKey tells whether the keyboard went to a window of our own. In that case
// the panel must stay, or opening a sheet would close the panel beneath it.
TEST_F(StatusItemControllerTest, EscapeClickElsewhereAndLosingTheApplicationClose) {
  struct Case {
    const char* name;
    std::function<void(FakeStatusPanel&)> act;
    bool closes;
  };
  const Case cases[] = {
      {"escape", [](FakeStatusPanel& p) { p.onCancel(); }, true},
      {"click elsewhere", [](FakeStatusPanel& p) { p.onOutsideClick(); }, true},
      {"keyboard to another application", [](FakeStatusPanel& p) { p.onResignKey(false); }, true},
      {"keyboard to a sheet of ours", [](FakeStatusPanel& p) { p.onResignKey(true); }, false},
      {"click inside", [](FakeStatusPanel& p) { p.onMouseDown(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The panel is shared by all cases, so its recorded calls are cleared before a new controller
    // is made.
    panel.calls.clear();
    StatusItemController& made = make();
    tray->onClick(std::nullopt);
    c.act(panel);
    EXPECT_EQ(panel.presented, !c.closes);
    EXPECT_EQ(made.isFocused(), !c.closes);
    // When the event does not close the panel, the last call is still the "key" from opening it.
    EXPECT_EQ(panel.calls.back(), c.closes ? "dismiss" : "key");
    // Leaves the panel closed for the next case.
    if (panel.presented) panel.onCancel();
  }
}

TEST_F(StatusItemControllerTest, MenuEntries) {
  StatusItemController& c = make();
  int quits = 0;
  c.onQuit = [&] { ++quits; };

  tray->onSettingsRequested();
  // The second field asks for the settings; a plain opening has it false.
  EXPECT_EQ(panel.requests.back(), (PanelRequest{std::nullopt, true}));
  EXPECT_EQ(panel.calls, (Strings{"present", "key"}));
  EXPECT_TRUE(c.isFocused());
  panel.onCancel();

  // "Open Voltaro" is a click without a position.
  tray->onOpenRequested();
  EXPECT_EQ(panel.requests.back(), (PanelRequest{std::nullopt, false}));
  EXPECT_TRUE(c.isFocused());
  // The entry toggles as a click does, so the second use closes the panel.
  tray->onOpenRequested();
  EXPECT_FALSE(panel.presented);

  tray->onQuitRequested();
  EXPECT_EQ(quits, 1);
}

// Tests with a tray that can report the pointer. Hovering opens on the default setting, so nothing
// has to be stored.
class HoverTest : public StatusItemControllerTest {
 protected:
  // The pointer enters the glyph: the panel opens without the keyboard.
  StatusItemController& openByHover() {
    StatusItemController& c = make(true);
    tray->onPointerEnter();
    EXPECT_EQ(panel.calls, Strings{"present"});
    EXPECT_FALSE(c.isFocused());
    return c;
  }
};

// The item and the panel count as one area: leaving either starts the delay, and entering the
// other within it cancels the close.
TEST_F(HoverTest, MovingIntoThePanelInTimeKeepsItOpenLeavingBothCloses) {
  StatusItemController& c = openByHover();
  tray->onPointerExit();
  EXPECT_TRUE(c.hasPendingClose());
  h.loop.advance(kHoverClose / 2);
  panel.onPointerChange(true);
  EXPECT_FALSE(c.hasPendingClose());
  // Longer than the whole delay, so a close that was not cancelled would have happened by now.
  h.loop.advance(1);
  EXPECT_TRUE(panel.presented);

  panel.onPointerChange(false);
  h.loop.advance(kHoverClose * 0.9);
  EXPECT_TRUE(panel.presented);
  // 0.9 and 0.2 make 1.1 delays since the pointer left the panel, so the close falls within this
  // second step.
  h.loop.advance(kHoverClose * 0.2);
  EXPECT_FALSE(panel.presented);
  EXPECT_FALSE(c.hasPendingClose());
}

TEST_F(HoverTest, ReturningToTheItemCancelsTheClose) {
  StatusItemController& c = openByHover();
  tray->onPointerExit();
  tray->onPointerEnter();
  EXPECT_FALSE(c.hasPendingClose());
  h.loop.advance(1);
  // A single "present" also shows that the return did not present the open panel a second time.
  EXPECT_EQ(panel.calls, Strings{"present"});
}

// The first click on a panel opened by hovering gives it the keyboard instead of closing it.
// Without this, a user who hovers and then clicks would see the panel vanish.
TEST_F(HoverTest, AClickTakesOverAHoverPanelAndTheNextCloses) {
  StatusItemController& c = openByHover();
  tray->onClick(std::nullopt);
  EXPECT_EQ(panel.calls, (Strings{"present", "key"}));
  EXPECT_TRUE(c.isFocused());
  tray->onClick(std::nullopt);
  EXPECT_FALSE(panel.presented);

  // A click inside a hover panel takes it over too.
  tray->onPointerEnter();
  panel.onMouseDown();
  EXPECT_TRUE(c.isFocused());
  EXPECT_EQ(panel.calls.back(), "key");
}

TEST_F(HoverTest, AClickedPanelClosesWhenThePointerLeavesUnlessKeysWereTyped) {
  make(true);
  tray->onClick(std::nullopt);
  panel.onPointerChange(true);
  panel.onPointerChange(false);
  h.loop.advance(1);
  EXPECT_FALSE(panel.presented);

  tray->onClick(std::nullopt);
  // Typed keys mean that the panel is in use, so the pointer leaving does not even start the
  // delay.
  panel.usedKeyboard = true;
  panel.onPointerChange(true);
  panel.onPointerChange(false);
  EXPECT_FALSE(controller->hasPendingClose());
  h.loop.advance(1);
  EXPECT_TRUE(panel.presented);

  // Typing after the close was started also stops it.
  panel.usedKeyboard = false;
  panel.onPointerChange(false);
  // The delay is already running here, so the keyboard has to be checked again when it ends.
  panel.usedKeyboard = true;
  h.loop.advance(1);
  EXPECT_TRUE(panel.presented);

  // The next presentation starts without typed keys.
  panel.onCancel();
  // The typed-keys flag was still set when the panel closed. That the panel now closes by itself
  // shows the flag was cleared in between.
  tray->onPointerEnter();
  tray->onPointerExit();
  h.loop.advance(1);
  EXPECT_FALSE(panel.presented);
}

// The pointer can still reach a dismissed panel while it fades out. That counts as hovering, so it
// is presented again without taking the keyboard.
TEST_F(HoverTest, EnteringAFadingPanelOpensItAgain) {
  openByHover();
  tray->onPointerExit();
  h.loop.advance(1);
  ASSERT_FALSE(panel.presented);
  panel.onPointerChange(true);
  EXPECT_TRUE(panel.presented);
  EXPECT_EQ(panel.calls, (Strings{"present", "dismiss", "present"}));
}

TEST_F(HoverTest, NothingHappensOnHoverWhenTheSettingIsOffOrTheTrayCannotTell) {
  for (const bool trayHovers : {true, false}) {
    SCOPED_TRACE(trayHovers);
    // Exactly one condition is missing in each round: a tray that hovers gets the setting off, and
    // one that cannot gets it on.
    h.defaults.set(kOpensOnHoverKey, !trayHovers ? true : false);
    panel.calls.clear();
    StatusItemController& c = make(trayHovers);
    tray->onPointerEnter();
    EXPECT_TRUE(panel.calls.empty());

    tray->onClick(std::nullopt);
    tray->onPointerExit();
    panel.onPointerChange(true);
    panel.onPointerChange(false);
    // Without hovering, leaving does not close either. A panel opened by a click stays until it is
    // dismissed.
    EXPECT_FALSE(c.hasPendingClose());
    h.loop.advance(1);
    EXPECT_TRUE(panel.presented);
    panel.onOutsideClick();
    EXPECT_FALSE(panel.presented);
  }
  // The setting is read at every event.
  h.defaults.set(kOpensOnHoverKey, true);
  tray->onPointerEnter();
  EXPECT_FALSE(panel.presented);  // the last tray cannot hover
  // The setting is already on, so only the new tray makes the difference.
  make(true);
  tray->onPointerEnter();
  EXPECT_TRUE(panel.presented);
}

// Destroys the controller while a delayed close and a redraw are both waiting, then raises events
// from every source.
TEST_F(StatusItemControllerTest, NothingRunsAfterTheControllerIsGone) {
  make(true);
  tray->onPointerEnter();
  tray->onPointerExit();
  changeBattery(30, ChargeState::onBattery);
  controller.reset();
  h.loop.advance(1);
  h.defaults.set(kMenuBarPercentageKey, std::string("inside"));
  lowPowerSystem.setOn(true);
  tray->onClick(std::nullopt);
  panel.onCancel();
  // One image, from construction, and one "present": neither the queued redraw nor the delayed
  // close ran, and the later events had no effect.
  EXPECT_EQ(tray->images.size(), 1u);
  EXPECT_EQ(panel.calls, Strings{"present"});
}

}  // namespace
}  // namespace voltaro
