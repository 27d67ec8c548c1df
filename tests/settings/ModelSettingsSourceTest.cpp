/*
 * Checks the object that stands between the settings pane and the parts of the application that
 * hold its state. inputs() gathers one snapshot from the model, the stored defaults, low power
 * mode, the login item, the updater and the charge limit. Each setter goes the other way, to the
 * owner of that value, and changes in those owners come back to the pane through observers. Rig
 * builds the real objects over fakes, and the tests change or inspect the fakes to see both
 * directions. The last tests cover removal of observers during a notification and the source's own
 * destruction.
 */
#include <gtest/gtest.h>

#include "panel/ModelPanelSource.h"
#include "settings/ModelSettingsSource.h"
#include "tray/PercentageSetting.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakeChargeLimitBackend.h"
#include "tests/support/FakeHelperConnector.h"
#include "tests/support/FakeHelperService.h"
#include "tests/support/FakeLoginItemService.h"
#include "tests/support/FakeSettingsPages.h"
#include "tests/support/FakeSystemLowPowerState.h"
#include "tests/support/FakeUpdateController.h"
#include "tests/system/RecordingProcessRunner.h"

namespace voltaro {
namespace {

using namespace voltaro::testing;

// Shared by the updater's environment and by the test that expects this address in the call log.
constexpr const char* kReleasePage = "https://example.org/releases";

// The application's objects over fakes, and the source over them.
struct Rig {
  // Builds the objects in dependency order and starts them, so a source from make() sees a running
  // application. updaterAvailable chooses between a copy that updates itself and one that can just
  // open the release page.
  explicit Rig(bool updaterAvailable = false) {
    runner.outcome.output = "Currently in use:\n lowpowermode         0\n";
    lowPower = std::make_unique<LowPowerMode>(
        LowPowerMode::Dependencies{harness.defaults, helper, connector, system, runner, "/usr/libexec/tool"});
    Updater::Environment environment;
    environment.isAvailable = updaterAvailable;
    // The callbacks capture this, so a Rig must stay where it was built and can't be moved or
    // copied. The raw pointer is taken before ownership passes to the updater, which lets tests
    // inspect the fake controller later; it stays null until a controller is made.
    environment.makeController = [this]() -> std::unique_ptr<UpdateController> {
      auto made = std::make_unique<FakeUpdateController>(updaterCalls);
      controller = made.get();
      return made;
    };
    environment.releasePage = kReleasePage;
    // Page openings go into the same list that the fake controller writes to, so one comparison
    // checks both what happened and in which order.
    environment.openPage = [this](const std::string& page) { updaterCalls.push_back("open " + page); };
    updater = std::make_unique<Updater>(std::move(environment));
    updater->start();
    harness.started();
    // One page can be opened and the battery page can't, so the two flags in the inputs must
    // differ.
    pages.openable = SettingsPage::notifications;
  }

  // limit may be null, which stands for no charge limit. The two callbacks read and change this
  // Rig's members when they are called, so the source must not outlive the Rig.
  std::unique_ptr<ModelSettingsSource> make(ChargeLimit* limit = nullptr) {
    return std::make_unique<ModelSettingsSource>(ModelSettingsSourceDependencies{
        *harness.model, harness.defaults, *lowPower, loginItem, *updater, limit, pages, std::string("2.4"),
        [this] { return trayReportsHover; }, [this] { ++helperApprovals; }});
  }

  // Order matters in this list. LowPowerMode, the login item and the updater refer to members
  // declared above them, and destruction runs in reverse, so those members are still alive when
  // their users go.
  ModelHarness harness;
  FakeHelperService helper;
  FakeHelperConnector connector;
  FakeSystemLowPowerState system;
  RecordingProcessRunner runner;
  std::unique_ptr<LowPowerMode> lowPower;
  FakeLoginItemService loginService;
  LoginItem loginItem{loginService, harness.defaults, true};
  std::vector<std::string> updaterCalls;
  FakeUpdateController* controller = nullptr;  // owned by the updater
  std::unique_ptr<Updater> updater;
  FakeSettingsPages pages;
  bool trayReportsHover = false;
  int helperApprovals = 0;
};

// Sets each owner to a recognisable state and then compares the snapshot with the owners
// themselves. The model's values are compared with its getters, so the test doesn't depend on what
// the fixture puts in them.
TEST(ModelSettingsSourceTest, InputsComeFromTheObjectsThatOwnThem) {
  Rig rig;
  rig.helper.currentStatus = ServiceStatus::requiresApproval;
  // The helper's status was changed after LowPowerMode was built, so it is told to look again
  // before the source is asked.
  rig.lowPower->refresh();
  rig.loginService.currentStatus = ServiceStatus::requiresApproval;
  FakeChargeLimitBackend* backend = nullptr;
  ChargeLimit chargeLimit([&backend]() -> std::unique_ptr<ChargeLimitBackend> {
    auto made = std::make_unique<FakeChargeLimitBackend>();
    // Unsorted and with a zero on purpose: the inputs must list 60 and 80, in rising order and
    // without the 0.
    made->offered = std::vector<std::int64_t>{80, 0, 60};
    backend = made.get();
    return made;
  });
  auto source = rig.make(&chargeLimit);

  const SettingsInputs in = source->inputs();
  const MacModel& model = *rig.harness.model;
  EXPECT_EQ(in.readings, model.readings());
  EXPECT_EQ(in.macReading, model.reading());
  EXPECT_EQ(in.settings, model.settings());
  EXPECT_EQ(in.snapshot, model.snapshot());
  EXPECT_EQ(in.pairing, model.pairing());
  EXPECT_EQ(in.hasPairedPhone, model.hasPairedPhone());
  EXPECT_EQ(in.isPairingSaved, model.isPairingSaved());
  EXPECT_TRUE(in.lowPowerSupported);
  EXPECT_TRUE(in.helperNeedsApproval);
  EXPECT_TRUE(in.hasChargeLimit);
  EXPECT_EQ(in.availableLimits, (std::vector<std::int64_t>{60, 80}));
  // The pane gets the very same object, not a copy, so the pointers are compared.
  EXPECT_EQ(source->chargeLimit(), &chargeLimit);
  EXPECT_EQ(in.loginStatus, ServiceStatus::requiresApproval);
  EXPECT_TRUE(in.isInstalledCopy);
  // This copy does not update itself; the release page makes the button useful.
  EXPECT_FALSE(in.updatesAvailable);
  EXPECT_TRUE(in.canCheckForUpdates);
  EXPECT_EQ(in.version, "2.4");
  EXPECT_FALSE(in.trayHoverSupported);
  EXPECT_TRUE(in.canOpenNotificationSettings);
  EXPECT_FALSE(in.canOpenBatterySettings);

  // A system whose charge limit offers nothing has none to pick.
  ChargeLimit silent(
      []() -> std::unique_ptr<ChargeLimitBackend> { return std::make_unique<FakeChargeLimitBackend>(); });
  EXPECT_FALSE(rig.make(&silent)->inputs().hasChargeLimit);
  // No charge limit object and one that offers nothing look alike to the pane.
  EXPECT_FALSE(rig.make(nullptr)->inputs().hasChargeLimit);
}

// A stored value is used only if it has the expected kind. The text "40" doesn't become the level
// 40, and the integer 0 doesn't become false; both give the fallback. "middle" has the right kind
// but isn't a known placement, so it gives "outside" as well.
TEST(ModelSettingsSourceTest, StoredDefaultsReadWithTheirFallbacks) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, DefaultsValue>> stored;
    std::int64_t level;
    bool turnsOff;
    const char* percentage;
    bool bolt, timeLeft, hover;
  };
  const Case cases[] = {
      {"nothing stored", {}, 20, true, "outside", true, true, true},
      {"every key stored",
       {{kAutoLowPowerLevelKey, std::int64_t{40}},
        {kTurnsOffLowPowerWhenChargingKey, false},
        {kMenuBarPercentageKey, std::string("hidden")},
        {kShowsChargingBoltKey, false},
        {kShowsTimeLeftKey, false},
        {kOpensOnHoverKey, false}},
       40,
       false,
       "hidden",
       false,
       false,
       false},
      {"values of the wrong kind",
       {{kAutoLowPowerLevelKey, std::string("40")},
        {kTurnsOffLowPowerWhenChargingKey, std::int64_t{0}},
        {kMenuBarPercentageKey, std::string("middle")},
        {kShowsChargingBoltKey, std::string("no")}},
       20,
       true,
       "outside",
       true,
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (const auto& [key, value] : c.stored) rig.harness.defaults.set(key, value);
    // The source is a temporary that dies at the end of this statement, so the inputs are kept as
    // a value of their own.
    const SettingsInputs in = rig.make()->inputs();
    EXPECT_EQ(in.autoLowPowerLevel, c.level);
    EXPECT_EQ(in.turnsOffWhenCharging, c.turnsOff);
    EXPECT_EQ(in.percentage, c.percentage);
    EXPECT_EQ(in.showsChargingBolt, c.bolt);
    EXPECT_EQ(in.showsTimeLeft, c.timeLeft);
    EXPECT_EQ(in.opensOnHover, c.hover);
  }
}

// Runs each control once and looks for the effect in the object that owns the value, not in the
// source. The checks must fail before the act and hold after it, so a row whose expected state is
// already there can't pass by accident.
TEST(ModelSettingsSourceTest, EveryControlWritesThroughItsOwner) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> setup;  // may be empty
    std::function<void(ModelSettingsSource&)> act;
    std::function<bool(Rig&)> took;  // false before the act, true after
    // Last and defaulted, so that only the rows that need a self-updating copy have to mention it.
    bool updaterAvailable = false;
  };
  // The explicit return type makes this hand back a reference to the model's settings; plain
  // deduction would copy them.
  auto settings = [](Rig& r) -> const AppSettings& { return r.harness.model->settings(); };
  // Gives an empty optional for a key that isn't stored, which compares unequal to any value. That
  // is what makes the check false before the act.
  auto stored = [](Rig& r, std::string_view key) { return r.harness.defaults.value(key); };
  const Case cases[] = {
      {"device",
       {},
       [](auto& s) { s.setDeviceShown(DeviceKind::iPhone, false); },
       [&](Rig& r) { return settings(r).hiddenDevices.contains(DeviceKind::iPhone); }},
      {"show accessories",
       {},
       [](auto& s) { s.setShowsAccessories(false); },
       [&](Rig& r) { return !settings(r).showsAccessories; }},
      {"accessory",
       {},
       [](auto& s) { s.setAccessoryShown("mouse", "Mouse", false); },
       [&](Rig& r) { return settings(r).hiddenAccessories.contains("mouse"); }},
      {"low battery",
       {},
       [](auto& s) { s.setNotifiesWhenLow(false); },
       [&](Rig& r) { return !settings(r).notifiesWhenLow; }},
      {"fully charged",
       {},
       [](auto& s) { s.setNotifiesWhenFull(false); },
       [&](Rig& r) { return !settings(r).notifiesWhenFull; }},
      {"low power level",
       {},
       [](auto& s) { s.setAutoLowPowerLevel(40); },
       [&](Rig& r) { return stored(r, kAutoLowPowerLevelKey) == DefaultsValue(std::int64_t{40}); }},
      {"turn off when charging",
       {},
       [](auto& s) { s.setTurnsOffWhenCharging(false); },
       [&](Rig& r) { return stored(r, kTurnsOffLowPowerWhenChargingKey) == DefaultsValue(false); }},
      {"percentage",
       {},
       [](auto& s) { s.setPercentage("inside"); },
       [&](Rig& r) { return stored(r, kMenuBarPercentageKey) == DefaultsValue(std::string("inside")); }},
      {"charging bolt",
       {},
       [](auto& s) { s.setShowsChargingBolt(false); },
       [&](Rig& r) { return stored(r, kShowsChargingBoltKey) == DefaultsValue(false); }},
      {"time left",
       {},
       [](auto& s) { s.setShowsTimeLeft(false); },
       [&](Rig& r) { return stored(r, kShowsTimeLeftKey) == DefaultsValue(false); }},
      {"open on hover",
       {},
       [](auto& s) { s.setOpensOnHover(false); },
       [&](Rig& r) { return stored(r, kOpensOnHoverKey) == DefaultsValue(false); }},
      {"open at login",
       {},
       [](auto& s) { s.setLoginEnabled(true); },
       [](Rig& r) { return r.loginService.currentStatus == ServiceStatus::enabled; }},
      {"login approval",
       {},
       [](auto& s) { s.openLoginApproval(); },
       [](Rig& r) { return r.loginService.openSettingsCalls == 1; }},
      {"notification settings",
       {},
       [](auto& s) { s.openNotificationSettings(); },
       [](Rig& r) { return r.pages.opened == std::vector<SettingsPage>{SettingsPage::notifications}; }},
      {"battery settings",
       {},
       [](auto& s) { s.openBatterySettings(); },
       [](Rig& r) { return r.pages.opened == std::vector<SettingsPage>{SettingsPage::battery}; }},
      {"helper approval", {}, [](auto& s) { s.openHelperApproval(); }, [](Rig& r) { return r.helperApprovals == 1; }},
      {"ensure helper", [](Rig& r) { r.helper.currentStatus = ServiceStatus::notRegistered; },
       [](auto& s) { s.ensureHelper(); }, [](Rig& r) { return r.helper.registerCalls == 1; }},
      // The model's own reading (15 %, on battery) is below the default level of 20.
      {"evaluate with the model's reading",
       [](Rig& r) {
         // The fake battery is changed first and the model refreshed after it, so that the model
         // holds 15 % when the source evaluates. 15 is below 20, so one request to turn the mode
         // on is expected.
         r.harness.setBattery(15, ChargeState::onBattery);
         r.harness.model->refreshReading();
       },
       [](auto& s) { s.evaluateLowPower(); }, [](Rig& r) { return r.connector.requests == std::vector<bool>{true}; }},
      {"new code",
       {},
       [](auto& s) { s.makeNewCode(); },
       [](Rig& r) { return r.harness.model->pairing().secret != r.harness.hub->madeWith.secret; }},
      {"check for updates, inert copy",
       {},
       [](auto& s) { s.checkForUpdates(); },
       [](Rig& r) { return r.updaterCalls == std::vector<std::string>{std::string("open ") + kReleasePage}; }},
      {"check for updates",
       {},
       [](auto& s) { s.checkForUpdates(); },
       [](Rig& r) {
         // "start" comes from the Rig, which starts the updater before the source exists, and
         // "check" from the control. In the inert copy the log holds nothing but the opened page.
         return r.updaterCalls == std::vector<std::string>{"start", "check"};
       },
       true},
      {"checks automatically",
       {},
       [](auto& s) { s.setChecksAutomatically(true); },
       [](Rig& r) { return r.controller->checks; },
       true},
      {"installs automatically",
       {},
       [](auto& s) { s.setInstallsAutomatically(true); },
       [](Rig& r) { return r.controller->downloads; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.updaterAvailable);
    // Calling an empty std::function throws, hence the test. Setup runs before the source is made,
    // so the source finds the prepared state.
    if (c.setup) c.setup(rig);
    auto source = rig.make();
    // Lets work queued by construction and setup finish first, so that it can't be mistaken for
    // the effect of the act.
    rig.harness.loop.runUntilIdle();
    EXPECT_FALSE(c.took(rig));
    c.act(*source);
    // An effect may arrive through the loop rather than during the call, so the queue is emptied
    // again before the check.
    rig.harness.loop.runUntilIdle();
    EXPECT_TRUE(c.took(rig));
  }
}

// Looks at the stored value and not at the inputs: those would show "outside" even if "middle" had
// been written, because reading falls back.
TEST(ModelSettingsSourceTest, AnUnknownPlacementIsNotStored) {
  Rig rig;
  auto source = rig.make();
  source->setPercentage("middle");
  EXPECT_EQ(rig.harness.defaults.value(kMenuBarPercentageKey), std::nullopt);
}

// Changes in any of the watched owners must be heard, but the source also has to filter: a
// defaults key that belongs to the panel and a change of the link's status don't concern this pane
// and must stay silent.
TEST(ModelSettingsSourceTest, ChangesOfWhatThePaneShowsReachItsObservers) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> change;
    bool notifies;
  };
  const Case cases[] = {
      {"a model setting", [](Rig& r) { r.harness.model->setFlag(MacModel::Flag::notifiesWhenFull, false); }, true},
      {"the pairing", [](Rig& r) { r.harness.model->makeNewCode(); }, true},
      {"a shown defaults key", [](Rig& r) { r.harness.defaults.set(kOpensOnHoverKey, false); }, true},
      {"the low power level", [](Rig& r) { r.harness.defaults.set(kAutoLowPowerLevelKey, std::int64_t{30}); }, true},
      {"Low Power Mode", [](Rig& r) { r.system.setOn(true); }, true},
      {"the updater", [](Rig& r) { r.updater->setChecksAutomatically(true); }, true},
      {"the panel's own key", [](Rig& r) { r.harness.defaults.set(kShowsOtherTimesLeftKey, true); }, false},
      {"the link's status",
       [](Rig& r) { r.harness.hub->callbacks.onStatus(HubStatus::of(HubStatus::Case::bluetoothOff)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A self-updating copy is used for all rows because one of them changes an updater setting.
    Rig rig(true);
    auto source = rig.make();
    int heard = 0;
    int removedHeard = 0;
    source->addObserver([&] { ++heard; });
    const auto removed = source->addObserver([&] { ++removedHeard; });
    // Removed before the change, so this observer must hear nothing even in rows that notify.
    source->removeObserver(removed);
    c.change(rig);
    rig.harness.loop.runUntilIdle();
    // Compares whether anything was heard, not how often, so one change may lead to several
    // notifications.
    EXPECT_EQ(heard > 0, c.notifies);
    EXPECT_EQ(removedHeard, 0);
  }
}

// The first observer removes the second while a notification is under way. The second must then
// not be called, even though it was registered when the notification began.
TEST(ModelSettingsSourceTest, AnObserverMayRemoveAnotherOnTheWay) {
  Rig rig;
  auto source = rig.make();
  int later = 0;
  // Declared before both observers because the first lambda needs an id that exists only once the
  // second is added. It is captured by reference, so the lambda sees the final value when it runs.
  SettingsSource::ObserverId second = 0;
  source->addObserver([&] { source->removeObserver(second); });
  second = source->addObserver([&] { ++later; });
  rig.harness.model->setFlag(MacModel::Flag::notifiesWhenLow, false);
  EXPECT_EQ(later, 0);
}

// The objects in the Rig outlive the source, so its destructor has to undo what it attached to
// them.
TEST(ModelSettingsSourceTest, LetsGoOfEverythingItWatchedWhenItGoes) {
  Rig rig(true);
  auto source = rig.make();
  // Confirms that the source had set the callback; otherwise finding it empty after the reset
  // would prove nothing.
  ASSERT_TRUE(rig.updater->onChange);
  source.reset();
  EXPECT_FALSE(rig.updater->onChange);
  // No registration is left behind to call into the gone source (the sanitizer build sees it).
  rig.harness.model->setFlag(MacModel::Flag::notifiesWhenLow, false);
  // Together with the model change above, these touch the defaults and the system's low power
  // state, so each kind of registration gets a chance to fire.
  rig.harness.defaults.set(kOpensOnHoverKey, false);
  rig.system.setOn(true);
}

}  // namespace
}  // namespace voltaro
