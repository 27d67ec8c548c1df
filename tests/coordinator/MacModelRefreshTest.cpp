/*
 * Drives a MacModel over fakes and checks what power changes, heartbeats and accessory reads make
 * it do: store a reading, add history, push to the hub, post alerts, save the snapshot and ask for
 * a widget reload. Time moves only when a test advances the loop, and an accessory read stays in
 * flight until the test delivers its answer. The shared journal records calls in order, so tests
 * clear it just before the step they check. Reload delays are probed by ageing the last reload and
 * looking whether a new one becomes pending.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "coordinator/MacModel.h"
#include "tests/coordinator/ModelFixture.h"

namespace voltaro {
namespace {

using testing::accessory;
using testing::kStart;
using testing::ModelHarness;
using Strings = std::vector<std::string>;

TEST(MacModelRefreshReading, SameLevelAndStateChangesNothing) {
  ModelHarness h;
  MacModel& model = h.started();
  const auto before = model.reading();
  const auto pushes = h.hub->pushes;
  // Without these ten seconds a reading with a new date would equal the old one, and the
  // comparison below would prove nothing.
  h.loop.advance(10);
  h.journal.clear();
  ASSERT_TRUE(h.powerChanges.fire());
  EXPECT_EQ(model.reading(), before);  // the older date stays
  EXPECT_TRUE(h.journal.empty());
  EXPECT_EQ(h.hub->pushes, pushes);
  EXPECT_TRUE(h.history.points().empty());
  EXPECT_FALSE(h.reloadPending());
}

TEST(MacModelRefreshReading, AChangeGoesOutInOrder) {
  ModelHarness h;
  MacModel& model = h.started();
  const int queries = h.notifications.statusQueries;
  h.loop.advance(10);
  h.journal.clear();
  h.setBattery(80, ChargeState::charging);  // a state change: reload at once
  ASSERT_TRUE(h.powerChanges.fire());
  // The harness writes the notifier entry at the moment low power is evaluated, with the number of
  // status queries so far. The count being one higher therefore shows that the notifier ran before
  // the evaluation. "pending" on the first entry shows that the reload was requested before
  // observers heard of the reading.
  EXPECT_EQ(h.journal, (Strings{"model.reading pending", "history", "hub.push", "lowPower.evaluate",
                                "notifier.queries=" + std::to_string(queries + 1)}));
  EXPECT_EQ(model.reading(), (BatteryReading{80, ChargeState::charging, h.loop.now()}));
  EXPECT_EQ(h.history.points().at(DeviceKind::mac).size(), 1u);
  EXPECT_EQ(h.lowPower.evaluated.back(), model.reading());
}

TEST(MacModelRefreshReading, ReloadDelays) {
  struct Case {
    const char* name;
    std::int64_t level;  // below 0: the battery disappears
    ChargeState state;
    double delay;
  };
  // Each case starts from 80 on battery. A delay of 600 means no reload is pending at 599 s and
  // one is at 600 s; a delay of 0 is probed at 299 s.
  const Case cases[] = {
      {"level change", 79, ChargeState::onBattery, 600},
      {"state change", 80, ChargeState::charging, 0},
      {"battery lost", -1, ChargeState::unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::expectReloadDelay(
        c.delay, [](ModelHarness& h) { h.started(); },
        [&](ModelHarness& h) {
          // This only changes what the next read will see; the model notices once the power change
          // fires.
          h.setBattery(c.level, c.state);
          h.powerChanges.fire();
          EXPECT_EQ(h.model->reading().has_value(), c.level >= 0);
        });
  }
}

TEST(MacModelHeartbeat, RunsEveryStepInOrder) {
  ModelHarness h;
  MacModel& model = h.started();
  h.hub->isIdlePublished = true;
  // No power change is fired, so the 70 can reach the model only through the heartbeat's own read.
  h.setBattery(70, ChargeState::onBattery);
  const int queries = h.notifications.statusQueries;
  h.journal.clear();
  model.heartbeatTick();
  // Low power is evaluated twice: first for the new reading, with the query count still unchanged,
  // and again at the end, after the notifier has asked once. The hub is restarted if quiet and
  // advertised before the push.
  EXPECT_EQ(h.journal, (Strings{"model.reading", "history", "lowPower.evaluate",
                                "notifier.queries=" + std::to_string(queries), "hub.restartIfQuiet",
                                "hub.advertise", "hub.push", "lowPower.evaluate",
                                "notifier.queries=" + std::to_string(queries + 1)}));
  EXPECT_EQ(h.hub->restartLimits, std::vector<double>{2400});
  EXPECT_FALSE(h.reloadPending());  // the heartbeat requests no reload
  // The flag is set as soon as the read is requested, while the reader itself is called only when
  // the loop runs; hence "accessories.read" is absent from the list above.
  EXPECT_TRUE(model.isReadingAccessories());
  h.loop.runUntilIdle();
  EXPECT_EQ(h.journal.back(), "accessories.read");

  // Not advertising when the peripheral doesn't need it.
  h.hub->isIdlePublished = false;
  model.heartbeatTick();
  EXPECT_EQ(h.hub->advertiseCalls, 1);
}

TEST(MacModelHeartbeat, EveryTickNotifiesEvenWithoutABattery) {
  ModelHarness h;
  h.setBattery(-1, ChargeState::unknown);
  MacModel& model = h.started();
  EXPECT_FALSE(model.reading());
  // started() leaves the clock at 5 s, so this reaches 305 s and passes exactly one heartbeat, at
  // 300 s.
  h.loop.advance(300);
  EXPECT_EQ(h.hub->restartLimits.size(), 1u);
  EXPECT_FALSE(h.hub->callbacks.currentReading());

  h.setBattery(60, ChargeState::onBattery);
  int notices = 0;
  model.addObserver([&](ModelField field) { notices += field == ModelField::reading; });
  h.loop.advance(300);
  h.loop.advance(300);
  // The first notice is for the battery appearing, the second for the same 60 with a later date. A
  // power change that finds the same level keeps the old date instead and notifies nobody.
  EXPECT_EQ(notices, 2);  // the date changes on every read
}

TEST(MacModelAccessories, OneReadInFlight) {
  ModelHarness h;
  MacModel& model = h.make();
  // Plain start() is used because started() would already answer the first read.
  model.start();
  h.loop.advance(700);  // timer ticks and two heartbeats while the first read runs
  EXPECT_EQ(h.accessories.reads, 1);
  EXPECT_TRUE(model.isReadingAccessories());
  ASSERT_TRUE(h.accessories.deliver(std::nullopt));
  EXPECT_FALSE(model.isReadingAccessories());
  // Ticks fall on multiples of 60 s, so after 700 s the next is at 720 s: nothing at 719 s, a read
  // one second later. The ticks skipped during the long read are not made up for.
  h.loop.advance(19);
  EXPECT_EQ(h.accessories.reads, 1);
  h.loop.advance(1);  // the next tick
  EXPECT_EQ(h.accessories.reads, 2);
}

TEST(MacModelAccessories, ReadLevelsGoToEachAccessorysSeries) {
  ModelHarness h;
  h.started(std::vector<Accessory>{accessory("Desk Keyboard", 40), accessory("Buds", 80)});
  std::vector<Accessory> buds{accessory("Buds", 80)};
  buds[0].level.reset();  // only the earpieces' levels
  buds[0].left = 70;
  h.accessories.onChange();
  h.loop.runUntilIdle();
  ASSERT_TRUE(h.accessories.deliver(std::vector<Accessory>{accessory("Desk Keyboard", 39), buds[0]}));

  const HistoryKey keyboard = HistoryKey::ofAccessory(matchKey("Desk Keyboard"));
  const auto points = h.history.pointsOf(keyboard);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].level, 40);
  EXPECT_EQ(points[1].level, 39);
  EXPECT_FALSE(points[1].onPower);
  // The single point is the 80 from the starting list; the left earpiece's 70 does not stand in
  // for the missing level.
  EXPECT_EQ(h.history.pointsOf(HistoryKey::ofAccessory(matchKey("Buds"))).size(), 1u) << "no level: no point";
  const auto keys = h.history.keys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), keyboard), keys.end()) << "its row unfolds a chart";
}

TEST(MacModelAccessories, ChangesAskForReadsAtMostOnceASecond) {
  ModelHarness h;
  MacModel& model = h.started();
  ASSERT_TRUE(h.accessories.onChange) << "the model listens once started";
  const int before = h.accessories.reads;

  h.accessories.onChange();  // at once
  h.loop.runUntilIdle();
  EXPECT_EQ(h.accessories.reads, before + 1);
  ASSERT_TRUE(h.accessories.deliver(std::vector<Accessory>{accessory("Mouse", 30)}));
  ASSERT_TRUE(model.snapshot().accessories);
  EXPECT_EQ(model.snapshot().accessories->accessories, std::vector<Accessory>{accessory("Mouse", 30)});

  // Both calls fall into the same waiting second and are merged into one read, which starts one
  // second after the previous one. It is left unanswered for the next step.
  h.accessories.onChange();  // within the second: one read when it has passed
  h.accessories.onChange();
  h.loop.advance(0.5);
  EXPECT_EQ(h.accessories.reads, before + 1);
  h.loop.advance(0.5);
  EXPECT_EQ(h.accessories.reads, before + 2);

  h.loop.advance(5);
  h.accessories.onChange();  // during a read: one more once it ends
  h.loop.runUntilIdle();
  EXPECT_EQ(h.accessories.reads, before + 2) << "the last read is still running";
  // A failed answer ends the read too, and the change noted meanwhile then starts exactly one
  // more.
  ASSERT_TRUE(h.accessories.deliver(std::nullopt));
  h.loop.runUntilIdle();
  EXPECT_EQ(h.accessories.reads, before + 3);
}

// Each atomic write renames a new file into place, so its inode changes.
ino_t inodeOf(const std::filesystem::path& file) {
  struct stat info {};
  // 0 stands for a file that can't be read. The replacement exists beside the old file until the
  // rename, so the two can't share an inode number.
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(MacModelIdle, WakesOnceAMinuteAndSavesAnUnchangedListsDateEveryFiveMinutes) {
  ModelHarness h;
  const std::vector<Accessory> mouse = {accessory("Mouse", 30)};
  h.started(mouse);
  EXPECT_EQ(h.loop.coarseTimerCount(), 1u) << "the accessory tick and the heartbeat share one coarse timer";
  const auto file = *groupContainer(h.info) / "Snapshot.json";
  ino_t written = inodeOf(file);
  ASSERT_NE(written, 0u);

  std::vector<double> wakes;
  std::vector<double> saves;
  while (h.loop.nextDueTime() && *h.loop.nextDueTime() <= kStart + 900) {
    // Jumping exactly to the next due time makes every wake visible; a fixed step could run over
    // several at once.
    h.loop.advance(*h.loop.nextDueTime() - h.loop.now());
    // Several timers due at the same moment count as one wake.
    if (wakes.empty() || wakes.back() != h.loop.now() - kStart) wakes.push_back(h.loop.now() - kStart);
    // The mouse drops a percent at 420 s; otherwise every read finds the same list.
    const bool drops = h.loop.now() - kStart == 420;
    const std::vector<Accessory> found = drops ? std::vector<Accessory>{accessory("Mouse", 29)}
                                               : h.model->snapshot().accessories->accessories;
    // Answers until no read is waiting, since an unanswered one would keep later ticks from
    // starting theirs.
    while (h.accessories.deliver(found)) {
    }
    // The five minutes count from the last save of either sort: after the change at 420 s the next
    // is at 720 s, and the heartbeat at 600 s saves nothing.
    if (inodeOf(file) != written) {
      written = inodeOf(file);
      saves.push_back(h.loop.now() - kStart);
    }
  }
  EXPECT_EQ(wakes, (std::vector<double>{60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 660, 720, 780, 840, 900}));
  EXPECT_EQ(h.hub->restartLimits.size(), 3u) << "heartbeats at 300, 600 and 900 s";
  EXPECT_EQ(h.accessories.reads, 1 + 15);
  // The first list was saved at 0 s; then the date alone at 300 s, the change
  // at once, and the date alone five minutes after that.
  EXPECT_EQ(saves, (std::vector<double>{300, 420, 720}));
  EXPECT_EQ(peekSnapshot(h.info).accessories->accessories, std::vector<Accessory>{accessory("Mouse", 29)});
}

TEST(MacModelAccessories, AFailedReadKeepsTheList) {
  ModelHarness h;
  MacModel& model = h.started(std::vector<Accessory>{accessory("Mouse", 30)});
  const MacSnapshot before = model.snapshot();
  const auto file = *groupContainer(h.info) / "Snapshot.json";
  // With the file gone, any save would bring it back, so its absence later proves that none
  // happened.
  ASSERT_TRUE(std::filesystem::remove(file));
  const int pushes = h.hub->pushes;
  model.startAccessoryRead();
  h.loop.runUntilIdle();
  ASSERT_TRUE(h.accessories.deliver(std::nullopt));
  EXPECT_EQ(model.snapshot(), before);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(h.hub->pushes, pushes);
  EXPECT_FALSE(model.isReadingAccessories());
  EXPECT_FALSE(h.reloadPending());
}

TEST(MacModelAccessories, ANewListIsSavedPushedAndReloaded) {
  using List = std::optional<std::vector<Accessory>>;
  struct Case {
    const char* name;
    List first;  // none: no list before
    std::vector<Accessory> next;
    double delay;
    bool pushes;
  };
  const std::vector<Accessory> two = {accessory("Keyboard", 50), accessory("Mouse", 60)};
  // The delay follows what differs: 1800 s for the date alone, 600 s when the names are the same
  // but levels or order differ, 300 s when a name comes or goes or there was no list. An empty
  // first list still asks for a reload but has nothing to push.
  const Case cases[] = {
      {"identical", two, two, 1800, false},
      {"same names in another order", two, {accessory("Mouse", 60), accessory("Keyboard", 50)}, 600, true},
      {"one level changed", two, {accessory("Keyboard", 49), accessory("Mouse", 60)}, 600, true},
      {"one added", two, {accessory("Keyboard", 50), accessory("Mouse", 60), accessory("Pods", 10)}, 300, true},
      {"one renamed", two, {accessory("Keyboard 2", 50), accessory("Mouse", 60)}, 300, true},
      {"first list", std::nullopt, two, 300, true},
      {"first list, empty", std::nullopt, {}, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto setup = [&](ModelHarness& h) { h.started(c.first); };
    const auto action = [&](ModelHarness& h) {
      // The timer's read of the aging is the one in flight.
      const int pushes = h.hub->pushes;
      // However long the ageing took, only one read is in flight, so a single delivery answers it.
      ASSERT_TRUE(h.accessories.deliver(c.next));
      EXPECT_EQ(h.hub->pushes - pushes, c.pushes ? 1 : 0);
      // The list takes the time of delivery even when its contents are identical.
      EXPECT_EQ(h.model->snapshot().accessories, (AccessoryList{c.next, h.loop.now()}));
      EXPECT_EQ(loadSnapshot(h.info), h.model->snapshot());
    };
    if (!c.first) {
      // No list yet: run the first read as the one under test.
      testing::expectReloadDelay(
          c.delay,
          [&](ModelHarness& h) {
            // Answers the first read as failed, so the snapshot still has no list when the next
            // read is delivered.
            h.started(std::nullopt);
            h.model->makeNewCode();  // a reload to age from
            h.loop.advance(5);
          },
          action);
    } else {
      testing::expectReloadDelay(c.delay, setup, action);
    }
  }
}

TEST(MacModelAccessories, AlertsSeeEveryHostsAccessories) {
  ModelHarness h;
  MacModel& model = h.started(std::vector<Accessory>{accessory("Mouse", 5)});
  h.loop.runUntilIdle();
  // The phone's own 50 raises no alert, so the two expected are the Mac's mouse at 5 and the
  // phone's pods at 4.
  DeviceReport report{DeviceKind::iPhone, BatteryReading{50, ChargeState::onBattery, h.loop.now()}};
  report.accessories = AccessoryList{{accessory("Pods", 4)}, h.loop.now()};
  model.receiveReport(report);
  h.loop.runUntilIdle();
  Strings posted = h.notifications.addedIdentifiers();
  // Sorted so that the check does not depend on which host's alert was posted first.
  std::sort(posted.begin(), posted.end());
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_NE(posted[0].find("mouse"), std::string::npos);
  EXPECT_NE(posted[1].find("pods"), std::string::npos);
}

}  // namespace
}  // namespace voltaro
