/*
 * Checks how MacModel takes in device reports, replaces its pairing code, stores settings and
 * copes with failed saves. Unless a report is outdated, receiveReport merges it into the snapshot,
 * saves it and, if more than dates changed, pushes through the hub. considerCodeOffer stores an
 * acceptable code first, answers next and switches one second after the answer; both codes stay
 * stored until a device uses one. Many tests compare the model with what is read back from disk or
 * keychain, so that memory and storage can't drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include "coordinator/MacModel.h"
#include "tests/coordinator/ModelFixture.h"

namespace voltaro {
namespace {

using testing::accessory;
using testing::ModelHarness;
using Strings = std::vector<std::string>;

BatteryReading at(std::int64_t level, ChargeState state, AbsoluteTime date) { return {level, state, date}; }

TEST(MacModelReports, FirstReportInOrder) {
  ModelHarness h;
  MacModel& model = h.started();
  const AbsoluteTime now = h.loop.now();
  // One report carries two readings, the phone's and the watch's, and each goes into the history
  // under its own device. That is why the journal below has two history lines.
  DeviceReport report{DeviceKind::iPhone, at(40, ChargeState::onBattery, now - 60),
                      at(90, ChargeState::charging, now - 120)};
  model.receiveReport(report);
  // statusQueries is read after the call, so the last entry must carry the final count: it fixes
  // where the check comes, not how many queries were made. The paired flag changes before the
  // snapshot, and the push waits until the history is recorded.
  EXPECT_EQ(h.journal, (Strings{"model.hasPairedPhone", "model.snapshot", "history", "history", "hub.push",
                                "lowPower.evaluate", "notifier.queries=" + std::to_string(h.notifications.statusQueries)}));
  EXPECT_TRUE(model.hasPairedPhone());
  EXPECT_EQ(h.defaults.boolValue(kHasPairedPhoneKey), true);
  EXPECT_EQ(model.snapshot().reports.at(DeviceKind::iPhone), report);
  EXPECT_EQ(loadSnapshot(h.info), model.snapshot());
  EXPECT_EQ(h.history.points().at(DeviceKind::iPhone).size(), 1u);
  EXPECT_EQ(h.history.points().at(DeviceKind::watch).size(), 1u);
  EXPECT_TRUE(h.reloadPending());
}

TEST(MacModelReports, DelaysAndPushes) {
  struct Case {
    const char* name;
    DeviceReport first;  // iPhone's stored report before
    DeviceReport next;
    double delay;
    bool pushes;
  };
  // The cases are built before a harness exists, so they are dated from the fixed start time and
  // not from a loop's clock.
  const AbsoluteTime t = testing::kStart;
  const AccessoryList pods{{accessory("Pods", 50)}, t};
  const AccessoryList podsLater{{accessory("Pods", 50)}, t + 100};
  const AccessoryList podsLower{{accessory("Pods", 45)}, t + 100};
  // The list comes before the watch here, the reverse of DeviceReport's own order, which lets a
  // case leave the watch out. An {} passed as the list is an empty optional, meaning no list, and
  // not a list without accessories.
  const auto report = [](std::optional<BatteryReading> reading, std::optional<AccessoryList> list,
                         std::optional<BatteryReading> watch = std::nullopt) {
    return DeviceReport{DeviceKind::iPhone, reading, watch, list};
  };
  const auto r = [&](std::int64_t level, AbsoluteTime date, ChargeState s = ChargeState::onBattery) {
    return at(level, s, date);
  };
  // A new charge state or a watch that appears gives no delay, a changed level 600 s and a dropped
  // list 300 s. Unchanged values give 1800 s with a list but 300 s without one. Newer dates alone,
  // 40 % at t and again at t + 100, bring no push.
  const Case cases[] = {
      {"identical with a list", report(r(40, t), pods), report(r(40, t), pods), 1800, false},
      {"only newer dates", report(r(40, t), pods), report(r(40, t + 100), podsLater), 1800, false},
      {"identical without lists", report(r(40, t), {}), report(r(40, t), {}), 300, false},
      {"list dropped", report(r(40, t), pods), report(r(40, t), {}), 300, true},
      {"accessory level changed", report(r(40, t), pods), report(r(40, t), podsLower), 600, true},
      {"level changed", report(r(40, t), pods), report(r(39, t + 100), podsLater), 600, true},
      {"state changed", report(r(40, t), pods), report(r(40, t + 100, ChargeState::charging), podsLater), 0, true},
      {"watch appeared", report(r(40, t), pods), report(r(40, t), pods, r(70, t)), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::expectReloadDelay(
        c.delay,
        [&](ModelHarness& h) {
          h.started();
          // The stored report brings a reload of its own. The 5 s after it give that reload time
          // to run before the second report asks for one.
          h.model->receiveReport(c.first);
          h.loop.advance(5);
        },
        [&](ModelHarness& h) {
          const int pushes = h.hub->pushes;
          h.model->receiveReport(c.next);
          EXPECT_EQ(h.hub->pushes - pushes, c.pushes ? 1 : 0);
          // The new report is kept even when it isn't pushed, so newer dates still reach the
          // snapshot.
          EXPECT_EQ(h.model->snapshot().reports.at(DeviceKind::iPhone), c.next);
        });
  }
}

TEST(MacModelReports, OlderReadingsNeverReplaceNewerOnes) {
  struct Case {
    const char* name;
    DeviceReport next;  // after a fresh 80 % report with a watch reading, taken at now
    DeviceReport kept;  // what the snapshot then holds for the iPhone
    std::vector<std::string> lines;
  };
  const AbsoluteTime now = testing::kStart;
  const double days30 = 30 * 86400;
  const BatteryReading fresh = at(80, ChargeState::onBattery, now);
  const BatteryReading freshWatch = at(70, ChargeState::onBattery, now - 60);
  // 30 days are 2,592,000 s, so this is older than both fresh, dated now, and freshWatch, dated 60
  // s before.
  const BatteryReading old = at(20, ChargeState::onBattery, now - days30);
  const AccessoryList laterList{{accessory("Pods", 50)}, now + 10};
  const DeviceReport first{DeviceKind::iPhone, fresh, freshWatch, std::nullopt};
  // The phone's and the watch's readings are weighed separately by date. In the second case the
  // phone's 20 % is 30 days old, so 80 % stays while the newer list is taken, and the log gives
  // the merged 80 %. Equal dates don't count as older, so sending first again is accepted. A
  // missing watch isn't an old one: it removes the stored reading.
  const Case cases[] = {
      {"a report sealed 30 days ago", DeviceReport{DeviceKind::iPhone, old, old, std::nullopt}, first,
       {"Ignoring a report from the Phone older than the one kept"}},
      {"an old reading in a report with a newer list", DeviceReport{DeviceKind::iPhone, old, freshWatch, laterList},
       DeviceReport{DeviceKind::iPhone, fresh, freshWatch, laterList},
       {"Keeping the newer readings of the Phone: its report carried older ones",
        "Took a report from the Phone: 80%, On battery; watch: 70%, On battery; 1 accessories"}},
      {"an old watch reading in a newer report",
       DeviceReport{DeviceKind::iPhone, at(79, ChargeState::onBattery, now + 10), old, std::nullopt},
       DeviceReport{DeviceKind::iPhone, at(79, ChargeState::onBattery, now + 10), freshWatch, std::nullopt},
       {"Keeping the newer readings of the Phone: its report carried older ones",
        "Took a report from the Phone: 79%, On battery; watch: 70%, On battery"}},
      {"the same dates again", first, first,
       {"Took a report from the Phone: 80%, On battery; watch: 70%, On battery"}},
      {"no watch any more", DeviceReport{DeviceKind::iPhone, fresh, std::nullopt, std::nullopt},
       DeviceReport{DeviceKind::iPhone, fresh, std::nullopt, std::nullopt},
       {"Took a report from the Phone: 80%, On battery; watch: no reading"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelHarness h;
    MacModel& model = h.started();
    model.receiveReport(first);
    h.loop.advance(5);
    h.journal.clear();
    // Capturing starts after the first report, so that report's own log line isn't among those
    // compared.
    ScopedLogCapture capture;
    model.receiveReport(c.next);
    EXPECT_EQ(model.snapshot().reports.at(DeviceKind::iPhone), c.kept);
    EXPECT_EQ(loadSnapshot(h.info), model.snapshot());
    EXPECT_EQ(capture.sink().messages("MacModel"), c.lines);
    // A dropped report saves, records, pushes and checks nothing.
    const bool dropped = c.lines.front().starts_with("Ignoring");
    EXPECT_EQ(h.journal.empty(), dropped);
  }
}

TEST(MacModelOffers, OwnSecretIsAlwaysTaken) {
  ModelHarness h;
  MacModel& model = h.started();
  model.receiveReport(DeviceReport{DeviceKind::iPhone, at(40, ChargeState::onBattery, h.loop.now())});
  const Pairing before = model.pairing();
  h.journal.clear();
  // Another secret would be refused here: the offer's last use lies 1e6 s before the start, and
  // the phone has just reported. This secret is the one in use, so the answer is yes without
  // comparing dates.
  EXPECT_EQ(testing::answerTo(model, CodeOffer{before.secret, DeviceKind::iPad, testing::kStart - 1e6}), true);
  // This goes well past the second after which an accepted code takes over. A switch would have
  // emptied the reports, so the one still there shows that none ran.
  h.loop.advance(5);
  EXPECT_EQ(model.pairing(), before);
  EXPECT_TRUE(h.hub->pairings.empty());
  EXPECT_EQ(model.snapshot().reports.size(), 1u);
}

TEST(MacModelOffers, RefusedWhenAnotherDeviceUsedTheCodeMoreRecently) {
  struct Case {
    const char* name;
    std::optional<AbsoluteTime> lastUsed;  // relative to 10:00 = 0
    double phoneReportAt;                  // the iPhone's last report
    bool taken;
  };
  // The date of the phone's reading is compared with lastUsed: 300 s later refuses the offer,
  // while 300 s earlier or the same instant accepts it. Without lastUsed even a phone reading 1e7
  // s old is enough to refuse.
  const Case cases[] = {
      {"phone reported later", 0, 300, false},
      {"phone reported earlier", 0, -300, true},
      {"phone reported at the same time", 0, 0, true},
      {"no lastUsed, phone ever reported", std::nullopt, -1e7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelHarness h;
    ScopedLogCapture capture;
    MacModel& model = h.started();
    const AbsoluteTime ten = h.loop.now();
    // The report arrives at the same moment in each case. What varies is the date of its reading,
    // and that date decides.
    model.receiveReport(DeviceReport{DeviceKind::iPhone, at(40, ChargeState::onBattery, ten + c.phoneReportAt)});
    // The iPad's own report, later than everything, never blocks its offer.
    model.receiveReport(DeviceReport{DeviceKind::iPad, at(60, ChargeState::onBattery, ten + 1e6)});
    const std::vector<std::uint8_t> offered(32, 0x42);
    const auto lastUsed = c.lastUsed ? std::optional(ten + *c.lastUsed) : std::nullopt;
    EXPECT_EQ(testing::answerTo(model, CodeOffer{offered, DeviceKind::iPad, lastUsed}), c.taken);
    // Each report taken in is a line of its own, then the decision.
    EXPECT_EQ(
        capture.sink().messages("MacModel"),
        (std::vector<std::string>{"Took a report from the Phone: 40%, On battery; watch: no reading",
                                  "Took a report from the Tablet: 60%, On battery; watch: no reading",
                                  c.taken ? "Taking the code offered by the Tablet, so the phone and tablet stay connected"
                                          : "Keeping this computer's code: Phone used it more recently"}));
  }
}

TEST(MacModelOffers, AnAcceptedCodeTakesOverOneSecondLater) {
  ModelHarness h;
  MacModel& model = h.started(std::vector<Accessory>{accessory("Mouse", 60)});
  // The accepted pairing joins the offered secret with this name and with the Mac as its maker,
  // although the iPad made the offer.
  h.computerName.value = "Desk";
  // Clearing the flag lets the next report set it again. The change then lies before the switch,
  // whose journal has no model.hasPairedPhone line.
  model.setHasPairedPhone(false);
  model.receiveReport(DeviceReport{DeviceKind::iPhone, at(40, ChargeState::onBattery, h.loop.now() - 600)});
  h.loop.advance(5);
  const Pairing old = model.pairing();
  const std::vector<std::uint8_t> offered(32, 0x42);
  // The phone's reading is 600 s old when it arrives and the offer was last used now, so the phone
  // doesn't block it.
  ASSERT_EQ(testing::answerTo(model, CodeOffer{offered, DeviceKind::iPad, h.loop.now()}), true);
  h.journal.clear();
  h.loop.advance(0.999);
  EXPECT_EQ(model.pairing(), old);  // answers still go out under the old code
  EXPECT_TRUE(h.journal.empty());
  h.keychain.calls.clear();
  h.loop.advance(0.001);
  const Pairing accepted{offered, "Desk", DeviceKind::mac};
  EXPECT_EQ(h.journal, (Strings{"model.pairing", "model.snapshot", "hub.pairing"}));
  EXPECT_EQ(model.pairing(), accepted);
  // This check must stand before load() below, which reads the keychain and would add calls of its
  // own.
  EXPECT_TRUE(h.keychain.calls.empty()) << "stored before the answer, nothing more at the switch";
  // The old code keeps its place in the store with the accepted one beside it, since no device has
  // used the new code yet.
  EXPECT_EQ(h.pairingStore.load(), (PairingStore::LoadResult{old, std::nullopt, accepted}));
  EXPECT_TRUE(model.isPairingSaved());
  // The switch drops the devices' reports but keeps the accessories read on this Mac.
  EXPECT_TRUE(model.snapshot().reports.empty());
  ASSERT_TRUE(model.snapshot().accessories);
  EXPECT_EQ(loadSnapshot(h.info), model.snapshot());
  EXPECT_TRUE(model.hasPairedPhone());  // was already true from the report
  EXPECT_EQ(h.hub->pairings, std::vector<Pairing>{accepted});
  EXPECT_TRUE(h.reloadPending());  // minimum age 0
}

TEST(MacModelOffers, AnOfferThatCannotBeStoredIsRefused) {
  ModelHarness h;
  MacModel& model = h.started();
  const Pairing old = model.pairing();
  // No device has reported, so the dates can't refuse this offer; the failing add is what turns
  // the answer into no.
  h.keychain.addStatus = kKeychainIOError;
  ScopedLogCapture capture;
  EXPECT_EQ(testing::answerTo(model, CodeOffer{std::vector<std::uint8_t>(32, 1), DeviceKind::iPhone, std::nullopt}),
            false);
  h.loop.advance(5);
  EXPECT_EQ(model.pairing(), old);
  // This speaks of the code in use. The failed save concerned the offered code, so the flag stays
  // true.
  EXPECT_TRUE(model.isPairingSaved());
  EXPECT_TRUE(h.hub->pairings.empty());
  EXPECT_EQ(capture.sink().messages("MacModel"),
            std::vector<std::string>{
                "Couldn't save the offered code: The operation couldn't be completed. (keychain status -36)"});
}

TEST(MacModelOffers, TheOfferedCodeIsOnDiskBeforeThePhoneHearsYes) {
  ModelHarness h;
  MacModel& model = h.started();
  h.computerName.value = "Desk";
  const Pairing old = model.pairing();
  // With this set, the fake takes an item at once, as load() shows below, but holds back the word
  // that it is on disk until reachDisk() is called.
  h.keychain.holdsDisk = true;
  const std::vector<std::uint8_t> offered(32, 0x42);
  // The answer comes through a callback that may run later, so the result is a slot that stays
  // empty until then.
  const auto answered = testing::offerCode(
      [&](const CodeOffer& o, std::function<void(bool)> answer) { model.considerCodeOffer(o, std::move(answer)); },
      CodeOffer{offered, DeviceKind::iPad, h.loop.now()});
  const Pairing accepted{offered, "Desk", DeviceKind::mac};
  EXPECT_EQ(h.pairingStore.load(), (PairingStore::LoadResult{old, std::nullopt, accepted}));
  h.loop.advance(5);
  EXPECT_FALSE(answered->has_value()) << "no answer while the code may not be on disk";
  EXPECT_EQ(model.pairing(), old);
  h.keychain.reachDisk();
  EXPECT_EQ(*answered, true);
  // The second is counted from the answer and not from the offer: 5 s had already passed since the
  // offer without a switch.
  h.loop.advance(0.999);
  EXPECT_EQ(model.pairing(), old) << "the switch comes a second after the answer";
  h.loop.advance(0.001);
  EXPECT_EQ(model.pairing(), accepted);
}

TEST(MacModelOffers, BothCodesStayStoredUntilADeviceUsesOne) {
  const std::vector<std::uint8_t> offered(32, 0x42);
  const Pairing accepted{offered, "Desk", DeviceKind::mac};
  const DeviceReport report{DeviceKind::iPad, at(60, ChargeState::onBattery, testing::kStart)};
  // After the switch: the first report or offer (each opened with the code in
  // use) settles on the offered code.
  for (const bool byOffer : {false, true}) {
    SCOPED_TRACE(byOffer ? "offer" : "report");
    ModelHarness h;
    MacModel& model = h.started();
    h.computerName.value = "Desk";
    const Pairing old = model.pairing();
    ASSERT_EQ(testing::answerTo(model, CodeOffer{offered, DeviceKind::iPad, h.loop.now()}), true);
    // This second brings the switch. The old code is still stored after it, which the next check
    // makes sure of before a device uses the new one.
    h.loop.advance(1);
    ASSERT_EQ(h.pairingStore.load(), (PairingStore::LoadResult{old, std::nullopt, accepted}));
    if (byOffer) {
      // The code offered again is by now the model's own, so it is accepted and counts as the
      // first use.
      EXPECT_EQ(testing::answerTo(model, CodeOffer{offered, DeviceKind::iPad, h.loop.now()}), true);
    } else {
      model.receiveReport(report);
    }
    // The accepted code has moved into the old one's place, and no offered code is left beside it.
    EXPECT_EQ(h.pairingStore.load(), (PairingStore::LoadResult{accepted, std::nullopt, std::nullopt}));
    EXPECT_EQ(model.pairing(), accepted);
    EXPECT_TRUE(model.isPairingSaved());
  }
}

TEST(MacModelOffers, AStartWithBothCodesServesBothUntilADeviceUsesOne) {
  const Pairing old{std::vector<std::uint8_t>(32, 0x11), "Desk", DeviceKind::mac};
  const Pairing offered{std::vector<std::uint8_t>(32, 0x42), "Desk", DeviceKind::mac};
  for (const bool phoneMoved : {false, true}) {
    SCOPED_TRACE(phoneMoved ? "the phone holds the offered code" : "the phone kept the old code");
    ModelHarness h;
    // The order matters: saving a pairing deletes the offered code's item, so the old code must go
    // in first. Both calls return an error that tests as false on success.
    ASSERT_FALSE(h.pairingStore.save(old));
    ASSERT_FALSE(h.pairingStore.saveOffered(offered));
    MacModel& model = h.started();
    // The offered code comes first and is the model's pairing from the start, but the old one is
    // served too, so a phone holding either can connect.
    EXPECT_EQ(h.hub->served, (std::vector<Pairing>{offered, old}));
    EXPECT_EQ(model.pairing(), offered);
    const Pairing& used = phoneMoved ? offered : old;
    // The code a device used becomes the pairing and the single stored one. If the phone kept the
    // old code, the model goes back to it from the offered one.
    h.hub->callbacks.onPairingSettled(used);
    EXPECT_EQ(model.pairing(), used);
    EXPECT_EQ(h.pairingStore.load(), (PairingStore::LoadResult{used, std::nullopt, std::nullopt}));
  }
}

TEST(MacModelCodes, MakeNewCode) {
  ModelHarness h;
  MacModel& model = h.started(std::vector<Accessory>{accessory("Mouse", 60)});
  model.receiveReport(DeviceReport{DeviceKind::iPhone, at(40, ChargeState::onBattery, h.loop.now())});
  h.loop.advance(5);
  const Pairing old = model.pairing();
  // Without a computer name, the new pairing is named Computer.
  h.computerName.value.reset();
  h.journal.clear();
  model.makeNewCode();
  // Unlike an accepted offer, a new code takes effect within the call and clears the paired flag.
  // The hub gets the pairing last, after the model's own state has changed.
  EXPECT_EQ(h.journal, (Strings{"model.pairing", "model.hasPairedPhone", "model.snapshot", "hub.pairing"}));
  EXPECT_NE(model.pairing().secret, old.secret);
  EXPECT_EQ(model.pairing().secret.size(), 32u);
  EXPECT_EQ(model.pairing().macName, "Computer");
  EXPECT_EQ(h.pairingStore.load().pairing, model.pairing());
  EXPECT_FALSE(model.hasPairedPhone());
  EXPECT_EQ(h.defaults.boolValue(kHasPairedPhoneKey), false);
  EXPECT_TRUE(model.snapshot().reports.empty());
  EXPECT_EQ(model.snapshot().accessories->accessories, std::vector<Accessory>{accessory("Mouse", 60)});
  EXPECT_EQ(loadSnapshot(h.info), model.snapshot());
  EXPECT_TRUE(h.reloadPending());
  EXPECT_EQ(h.hub->pairings, std::vector<Pairing>{model.pairing()});
}

TEST(MacModelSettings, ChangesSaveAndReload) {
  ModelHarness h;
  MacModel& model = h.started();
  int notices = 0;
  model.addObserver([&](ModelField field) { notices += field == ModelField::settings; });
  const auto fileSettings = [&] { return loadSettings(h.info); };

  model.setDeviceShown(DeviceKind::watch, false);
  h.loop.advance(5);
  const auto settingsFile = *groupContainer(h.info) / "Settings.json";
  // With the file left in place, a skipped write would go unnoticed, since its contents would be
  // the same.
  std::filesystem::remove(settingsFile);
  model.setDeviceShown(DeviceKind::watch, false);  // unchanged: no notice, saved again
  EXPECT_EQ(model.settings().hiddenDevices, std::set<DeviceKind>{DeviceKind::watch});
  EXPECT_TRUE(std::filesystem::exists(settingsFile));
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(h.reloadPending());

  model.setFlag(MacModel::Flag::notifiesWhenLow, false);
  model.setFlag(MacModel::Flag::showsAccessories, false);
  model.setAccessoryShown("pods", "Pods", false);
  EXPECT_EQ(fileSettings().hiddenAccessories, (HiddenAccessories{{"pods", "Pods"}}));
  model.setAccessoryShown("pods", "Pods", true);
  model.setDeviceShown(DeviceKind::watch, true);
  // Hiding and then showing a device or accessory leaves no trace, so the two flags are all that
  // differs from the defaults.
  AppSettings expected;
  expected.notifiesWhenLow = false;
  expected.showsAccessories = false;
  EXPECT_EQ(model.settings(), expected);
  EXPECT_EQ(fileSettings(), expected);
  // One notice came from hiding the watch. Five follow: two flags, the accessory hidden and shown,
  // and the watch shown again.
  EXPECT_EQ(notices, 6);
}

TEST(MacModelSaves, FailuresAreLoggedAndTheStateKept) {
  ModelHarness h;
  MacModel& model = h.started();
  ScopedLogCapture capture;
  // A file where the group folder should be makes every save fail.
  const auto container = *groupContainer(h.info);
  std::filesystem::remove_all(container);
  testing::writeTextFile(container, "not a folder");
  model.setFlag(MacModel::Flag::notifiesWhenFull, false);
  model.receiveReport(DeviceReport{DeviceKind::iPad, at(40, ChargeState::onBattery, h.loop.now())});
  // The new values hold in memory although neither could be written, so a failed save doesn't undo
  // a change.
  EXPECT_FALSE(model.settings().notifiesWhenFull);
  EXPECT_EQ(model.snapshot().reports.size(), 1u);
  const auto lines = capture.sink().messages("MacModel");
  // The report is logged as taken before its save is tried, so its failure is the third line and
  // not the second.
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 can match at the start alone, which makes it a prefix test. The reason
  // after the prefix is left open.
  EXPECT_EQ(lines[0].rfind("Couldn't save the settings: ", 0), 0u);
  EXPECT_EQ(lines[1], "Took a report from the Tablet: 40%, On battery; watch: no reading");
  EXPECT_EQ(lines[2].rfind("Couldn't save for the widget: ", 0), 0u);
  EXPECT_TRUE(capture.sink().contains("MacModel", LogLevel::error, lines[2]));
}

}  // namespace
}  // namespace voltaro
