/*
 * Follows MacModel from construction through start() to its end: what the constructor reads and
 * settles, what start() sets running, and what the hub's callbacks answer, even once the model is
 * gone. make() constructs the model, so files, defaults and keychain items are put in place before
 * it; started() also starts it and lets 5 s pass. The constructor makes the hub with the settled
 * pairing but gives it no callbacks. They come in start(), before the hub itself starts, and from
 * then on timers and wake events drive the heartbeat.
 */
#include <gtest/gtest.h>

#include "base/Files.h"
#include "coordinator/MacModel.h"
#include "tests/coordinator/ModelFixture.h"

namespace voltaro {
namespace {

using testing::accessory;
using testing::ModelHarness;
using Strings = std::vector<std::string>;

TEST(MacModelConstruction, ReadsEverythingAndStartsNothing) {
  ModelHarness h;
  h.defaults.set(kHasPairedPhoneKey, true);
  AppSettings settings;
  settings.notifiesWhenFull = false;
  // Both files must exist before make(), since the constructor is what reads them.
  ASSERT_TRUE(saveToGroup(settings, kSettingsFileName, h.info).ok());
  MacSnapshot snapshot;
  snapshot.reports[DeviceKind::iPhone] = DeviceReport{DeviceKind::iPhone, BatteryReading{40, ChargeState::charging, 5}};
  ASSERT_TRUE(saveToGroup(snapshot, kSnapshotFileName, h.info).ok());

  MacModel& model = h.make();
  EXPECT_EQ(model.reading(), (BatteryReading{80, ChargeState::onBattery, testing::kStart}));
  EXPECT_EQ(model.bluetoothStatus(), HubStatus{});
  EXPECT_TRUE(model.hasPairedPhone());
  EXPECT_EQ(model.settings(), settings);
  EXPECT_EQ(model.snapshot(), snapshot);
  EXPECT_FALSE(model.isReadingAccessories());
  EXPECT_EQ(model.notifier(), nullptr);
  ASSERT_NE(h.hub, nullptr);
  EXPECT_EQ(h.hub->madeWith, model.pairing());
  EXPECT_FALSE(h.hub->hasCallbacks);
  EXPECT_EQ(h.hub->startCalls, 0);
  EXPECT_EQ(h.powerChanges.subscribeCalls, 0);
  EXPECT_TRUE(h.activity.reasons.empty());
  // An empty loop shows that no timer or accessory read has been scheduled yet; those wait for
  // start().
  EXPECT_EQ(h.loop.pendingTasks(), 0u);
}

TEST(MacModelConstruction, WritesTheSettingsOnlyWhenTheFileIsMissingOrWasSetAside) {
  {
    ModelHarness h;
    h.make();
    const auto written = readFile(*groupContainer(h.info) / kSettingsFileName);
    ASSERT_TRUE(written) << "a fresh install has the settings the widget reads";
    EXPECT_EQ(loadSettings(h.info), AppSettings{});
  }
  struct Case {
    std::string existing;
    bool setAside;
  };
  // A file with one known key is valid and stays byte for byte. Broken JSON and well-formed JSON
  // naming an unknown device are treated alike: the old text is kept under a name ending in
  // .damaged, and defaults take its place.
  const Case cases[] = {
      {R"({"notifiesWhenLow":false})", false},
      {"{not json", true},
      {R"({"hiddenDevices":["ipod"]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.existing);
    ModelHarness h;
    const auto file = *groupContainer(h.info) / kSettingsFileName;
    testing::writeTextFile(file, c.existing);
    h.make();
    // For the valid file, nullopt demands that there is no .damaged file at all.
    EXPECT_EQ(readFile(file.string() + ".damaged"), c.setAside ? std::optional(c.existing) : std::nullopt);
    if (c.setAside) {
      EXPECT_EQ(loadSettings(h.info), AppSettings{}) << "the defaults were written in its place";
    } else {
      EXPECT_EQ(readFile(file), c.existing);
    }
  }
}

TEST(MacModelConstruction, SettlesThePairing) {
  using Call = testing::FakeKeychain::Call;
  struct Case {
    const char* name;
    bool stored;
    std::optional<std::int32_t> copyStatus;  // forced load failure
    std::int32_t addStatus;
    std::optional<std::string> computerName;
    bool expectStoredOne;
    bool expectSaved;
    std::vector<Call> expectCalls;
  };
  // An empty store and a failing one end differently. With nothing stored, a fresh pairing is
  // saved. When the load fails, a code may still be there, so the fresh one is used but not
  // written over it. If the add fails, the model also goes on with its fresh pairing, and
  // isPairingSaved() is false.
  const Case cases[] = {
      // A load reads the offered code's item too; a save deletes it first.
      {"stored pairing kept as it is", true, std::nullopt, kKeychainSuccess, "Studio", true, true,
       {Call::copyMatching, Call::copyMatching}},
      {"none stored: fresh one saved", false, std::nullopt, kKeychainSuccess, "Studio", false, true,
       {Call::copyMatching, Call::copyMatching, Call::deleteItem, Call::deleteItem, Call::add}},
      {"none stored, save fails", false, std::nullopt, kKeychainIOError, std::nullopt, false, false,
       {Call::copyMatching, Call::copyMatching, Call::deleteItem, Call::deleteItem, Call::add}},
      {"store fails: fresh, unsaved, nothing written", true, kKeychainNotAvailable, kKeychainSuccess, "Studio", false,
       false, {Call::copyMatching, Call::copyMatching}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelHarness h;
    // Name and maker differ from this Mac's, so a kept pairing shows that neither is rewritten to
    // Studio and mac.
    const Pairing old{std::vector<std::uint8_t>(32, 7), "Old name", DeviceKind::iPhone};
    if (c.stored) {
      ASSERT_FALSE(h.pairingStore.save(old));
    }
    // The save above used the keychain as well, so its calls are dropped. The forced statuses come
    // after it too, since a failing add would have broken the setup.
    h.keychain.calls.clear();
    h.keychain.copyStatus = c.copyStatus;
    h.keychain.addStatus = c.addStatus;
    h.computerName.value = c.computerName;

    MacModel& model = h.make();
    EXPECT_EQ(h.keychain.calls, c.expectCalls);
    EXPECT_EQ(model.isPairingSaved(), c.expectSaved);
    EXPECT_EQ(h.hub->madeWith, model.pairing());
    if (c.expectStoredOne) {
      EXPECT_EQ(model.pairing(), old);
    } else {
      EXPECT_EQ(model.pairing().secret.size(), 32u);
      EXPECT_NE(model.pairing().secret, old.secret);
      EXPECT_EQ(model.pairing().macName, c.computerName.value_or("Computer"));
      EXPECT_EQ(model.pairing().madeOn, DeviceKind::mac);
    }
    if (c.stored && c.copyStatus) {
      // The forced failure has to be lifted first, or this load would fail like the model's own.
      h.keychain.copyStatus.reset();
      EXPECT_EQ(h.pairingStore.load().pairing, old);  // not overwritten
    }
  }
}

TEST(MacModelStart, RunsItsStepsInOrder) {
  ModelHarness h;
  MacModel& model = h.make();
  model.start();
  // The callbacks go in before the hub starts, so it has them from its first event on.
  EXPECT_EQ(h.journal, (Strings{"activity.begin", "hub.callbacks", "hub.start", "wake.subscribe"}));
  EXPECT_EQ(h.activity.reasons, Strings{"Sending battery updates to the phone and tablet"});
  EXPECT_EQ(h.powerChanges.subscribeCalls, 1);
  ASSERT_NE(model.notifier(), nullptr);
  // The read and the permission request are tasks, in that order.
  EXPECT_TRUE(model.isReadingAccessories());
  EXPECT_EQ(h.accessories.reads, 0);
  EXPECT_EQ(h.notifications.authorizationRequests, 0);
  h.loop.runUntilIdle();
  EXPECT_EQ(h.accessories.reads, 1);
  EXPECT_EQ(h.notifications.authorizationRequests, 1);
  // The permission request runs after the read but leaves no journal line, so the read's line is
  // still the last.
  EXPECT_EQ(h.journal.back(), "accessories.read");
}

TEST(MacModelStart, TimersHeartbeatAndWake) {
  ModelHarness h;
  h.started();
  const int firstRead = h.accessories.reads;
  h.accessories.pending.clear();
  // Keep every read answered at once so each tick can start one. The
  // heartbeat comes 300 s after start (started() took 5 s of it) and pushes.
  std::size_t restarts = 0;
  std::vector<int> heartbeatSeconds;
  // Steps of one second give the exact second of each heartbeat: 300 - 5 = 295 and 600 - 5 = 595.
  for (int second = 1; second <= 600; ++second) {
    const int pushes = h.hub->pushes;
    h.loop.advance(1);
    // An empty list brings no push, either as the first list or as an identical one later. A list
    // that did could add a second push in a heartbeat's second and break the count below.
    if (!h.accessories.pending.empty()) h.accessories.deliver(std::vector<Accessory>{});
    if (h.hub->restartLimits.size() != restarts) {
      restarts = h.hub->restartLimits.size();
      heartbeatSeconds.push_back(second);
      EXPECT_EQ(h.hub->pushes, pushes + 1);
    }
  }
  EXPECT_EQ(heartbeatSeconds, (std::vector<int>{295, 595}));
  EXPECT_EQ(h.hub->restartLimits, (std::vector<double>{2400, 2400}));
  // Every 60 s from the timer.
  EXPECT_GE(h.accessories.reads - firstRead, 10);

  h.journal.clear();
  // A wake brings a pass like the heartbeat's: the battery is read first, and the hub's restart
  // check follows.
  ASSERT_TRUE(h.wake.wake());
  EXPECT_EQ(h.hub->restartLimits.size(), 3u);
  EXPECT_EQ(h.journal.front(), "model.reading");
}

TEST(MacModelStart, HubCallbacks) {
  ModelHarness h;
  MacModel& model = h.started(std::vector<Accessory>{accessory("Mouse", 30)});
  HubCallbacks& callbacks = h.hub->callbacks;

  // No power event is fired, so the model still holds 80 % when the callback reads 55 %.
  h.setBattery(55, ChargeState::charging);
  EXPECT_EQ(callbacks.currentReading(), (BatteryReading{55, ChargeState::charging, h.loop.now()}));
  EXPECT_EQ(model.reading()->level, 80);  // a fresh read, not the stored reading
  EXPECT_EQ(callbacks.currentAccessories(), std::vector<Accessory>{accessory("Mouse", 30)});
  EXPECT_EQ(callbacks.currentFamily(), Family{});

  const HubStatus connected{HubStatus::Case::connected, {DeviceKind::iPhone}};
  callbacks.onStatus(connected);
  EXPECT_EQ(model.bluetoothStatus(), connected);
  EXPECT_EQ(h.journal, Strings{"model.bluetoothStatus"});
  h.journal.clear();
  callbacks.onStatus(connected);  // no change, no notice
  EXPECT_TRUE(h.journal.empty());

  DeviceReport report{DeviceKind::iPad, BatteryReading{70, ChargeState::onBattery, h.loop.now()}};
  callbacks.onReport(report);
  EXPECT_EQ(callbacks.currentFamily().readings.at(DeviceKind::iPad), *report.reading);
  EXPECT_EQ(*testing::offerCode(callbacks.onCodeOffer, CodeOffer{model.pairing().secret, DeviceKind::iPad, std::nullopt}),
            true);

  // Once the model is gone the callbacks fall back to neutral values.
  const std::vector<std::uint8_t> secret = model.pairing().secret;
  // The callbacks and the secret are copied because both are used after the model is destroyed.
  // This secret was accepted a moment ago, so the refusal below comes from the missing model and
  // not from the code.
  HubCallbacks kept = callbacks;
  h.model.reset();
  EXPECT_TRUE(kept.currentAccessories().empty());
  EXPECT_EQ(kept.currentFamily(), Family{});
  EXPECT_EQ(*testing::offerCode(kept.onCodeOffer, CodeOffer{secret, DeviceKind::iPad, std::nullopt}), false);
  // The battery is read without the model's help, so this callback still gives a real value.
  EXPECT_EQ(kept.currentReading()->level, 55);
  // There is no result to compare: these two calls just have to return without a model to act on.
  kept.onReport(report);
  kept.onStatus(HubStatus{});
}

TEST(MacModelReadings, MacEntryAndFreshness) {
  ModelHarness h;
  MacModel& model = h.started();
  DeviceReport report{DeviceKind::iPhone, BatteryReading{40, ChargeState::charging, h.loop.now()},
                      BatteryReading{90, ChargeState::onBattery, h.loop.now() - 100}};
  model.receiveReport(report);
  auto readings = model.readings();
  EXPECT_EQ(readings.at(DeviceKind::mac), *model.reading());
  EXPECT_EQ(readings.at(DeviceKind::iPhone), *report.reading);
  EXPECT_EQ(readings.at(DeviceKind::watch), *report.watch);

  const AbsoluteTime now = h.loop.now();
  // An age of 900 s is the last that counts as fresh. The iPad has no reading and so isn't fresh,
  // while the Mac's own reading still is after 1e6 s.
  EXPECT_TRUE(model.isFresh(DeviceKind::iPhone, now + 900));
  EXPECT_FALSE(model.isFresh(DeviceKind::iPhone, now + 901));
  EXPECT_FALSE(model.isFresh(DeviceKind::iPad, now));
  EXPECT_TRUE(model.isFresh(DeviceKind::mac, now + 1e6));

  h.setBattery(-1, ChargeState::unknown);
  // The heartbeat takes in the loss of the battery, which removes the Mac's entry from readings().
  // isFresh() stays true for the Mac all the same, so it doesn't promise that a reading exists.
  model.heartbeatTick();
  EXPECT_FALSE(model.reading());
  EXPECT_FALSE(model.readings().contains(DeviceKind::mac));
  EXPECT_TRUE(model.isFresh(DeviceKind::mac, now));
}

}  // namespace
}  // namespace voltaro
