/*
 * Follows battery alerts from a reading to a notification that is posted or withdrawn. update()
 * first asks the fake center for its authorization, and the answer arrives through the loop; if it
 * permits, the readings are compared with what is remembered of each device, and changed memory is
 * stored as JSON under batteryAlerts. An alert thus belongs to a crossing and not to a level: a
 * device that stays low is not announced again. Tests that call update() on a notifier directly
 * have to run the loop before they look at the results.
 */
#include "alerts/BatteryNotifier.h"

#include <gtest/gtest.h>

#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeNotificationCenter.h"

namespace voltaro {
namespace {

using testing::FakeNotificationCenter;
using S = ChargeState;
using Readings = std::map<DeviceKind, BatteryReading>;
using Ids = std::vector<std::string>;

constexpr AbsoluteTime kStart = 800000000;

ConnectedAccessory accessory(std::string name, std::int64_t level, AbsoluteTime at) {
  ConnectedAccessory connected;
  connected.accessory.name = std::move(name);
  connected.accessory.level = level;
  connected.updatedAt = at;
  return connected;
}

class BatteryNotifierTest : public ::testing::Test {
 protected:
  // Dated by the loop at the moment of the call, so a reading is fresh unless the clock is
  // advanced before the update.
  BatteryReading now(std::int64_t level, ChargeState state) const { return {level, state, loop_.now()}; }

  // Runs one update to its end.
  void update(const Readings& readings, const std::vector<ConnectedAccessory>& accessories = {}) {
    // The settings go in with each update, so a test changes them between two calls without
    // building a new notifier.
    notifier_.update(readings, accessories, settings_);
    loop_.runUntilIdle();
  }

  // The memory is stored as bytes; as text it can be compared with literal JSON, and std::nullopt
  // tells "not stored" from an empty value.
  std::optional<std::string> stored() const {
    const auto data = defaults_.dataValue("batteryAlerts");
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
  }

  ManualLoop loop_{kStart};
  FakeNotificationCenter center_{loop_};
  MemoryUserDefaults defaults_;
  AppSettings settings_;
  // Declared last: it is built from the loop, center and defaults above and is destroyed before
  // them.
  BatteryNotifier notifier_{loop_, center_, defaults_};
};

TEST_F(BatteryNotifierTest, PostsStoresAndWithdrawsAcrossALowCrossing) {
  int stores = 0;
  // Adds 1 for the memory's key and 0 for others, so repeated writes of an equal value would show
  // too.
  defaults_.addObserver([&](const std::string& key) { stores += key == "batteryAlerts"; });

  // 20 already counts as low, and a low battery is announced even when the device is seen for the
  // first time.
  update({{DeviceKind::iPhone, now(20, S::onBattery)}});
  ASSERT_EQ(center_.added.size(), 1u);
  EXPECT_EQ(center_.added[0], (UserNotification{"low.iphone", "Phone: low battery", "20% left.", true}));
  EXPECT_EQ(stored(), R"({"memories":{"iphone":{"isLow":true,"isFull":false}}})");
  EXPECT_EQ(stores, 1);
  EXPECT_TRUE(center_.removals.empty());

  update({{DeviceKind::iPhone, now(18, S::onBattery)}});  // nothing changes: no store, no withdrawal
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(center_.added.size(), 1u);
  EXPECT_TRUE(center_.removals.empty());

  // At 25% and charging the phone is no longer low. The memory changes, hence the second store,
  // and the notification is taken back by its identifier.
  update({{DeviceKind::iPhone, now(25, S::charging)}});
  EXPECT_EQ(center_.removals, (std::vector<Ids>{{"low.iphone"}}));
  EXPECT_EQ(stores, 2);
  EXPECT_EQ(center_.added.size(), 1u);
}

TEST_F(BatteryNotifierTest, FullAlertAfterFirstSightAndItsTexts) {
  // A device first seen full is remembered as full without an alert, unlike one first seen low.
  update({{DeviceKind::mac, now(100, S::full)}});
  EXPECT_TRUE(center_.added.empty());
  // Leaving full sends a withdrawal although nothing was posted: withdrawals follow the memory,
  // not what was shown. It also lets the next 100 count as a crossing.
  update({{DeviceKind::mac, now(90, S::pluggedIn)}});
  EXPECT_EQ(center_.removals, (std::vector<Ids>{{"full.mac"}}));
  update({{DeviceKind::mac, now(100, S::full)}});
  ASSERT_EQ(center_.added.size(), 1u);
  EXPECT_EQ(center_.added[0], (UserNotification{"full.mac", "This computer: fully charged", "You can unplug it.", true}));
}

TEST_F(BatteryNotifierTest, NothingIsEvaluatedUnlessAuthorized) {
  struct Case {
    NotificationAuthorization status;
    bool evaluates;
  };
  const Case cases[] = {{NotificationAuthorization::notDetermined, false},
                        {NotificationAuthorization::denied, false},
                        {NotificationAuthorization::provisional, true},
                        {NotificationAuthorization::authorized, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    MemoryUserDefaults defaults;
    FakeNotificationCenter center(loop_);
    center.status = c.status;
    // Each status gets its own notifier and defaults, so memory from one case cannot decide the
    // next.
    BatteryNotifier notifier(loop_, center, defaults);
    notifier.update({{DeviceKind::iPad, now(5, S::onBattery)}}, {}, settings_);
    // The question goes out within update() itself; the answer waits in the loop, which is why
    // nothing may be posted yet.
    EXPECT_EQ(center.statusQueries, 1);
    EXPECT_TRUE(center.added.empty()) << "posted before the authorization answer";
    loop_.runUntilIdle();
    EXPECT_EQ(center.added.size(), c.evaluates ? 1u : 0u);
    // Without permission the reading leaves no memory, so the crossing can still be announced once
    // permission is there.
    EXPECT_EQ(notifier.alerts().memories.size(), c.evaluates ? 1u : 0u);
    EXPECT_EQ(defaults.dataValue("batteryAlerts").has_value(), c.evaluates);
  }
}

TEST_F(BatteryNotifierTest, DisabledKindsAreRememberedButNotPosted) {
  settings_.notifiesWhenLow = false;
  settings_.notifiesWhenFull = false;
  // 15 is low at once. The watch starts at 80 so that the 100 in the next update is a crossing and
  // not a first sight.
  update({{DeviceKind::iPhone, now(15, S::onBattery)}, {DeviceKind::watch, now(80, S::charging)}});
  // The phone is missing from this update, yet the stored text still holds it: absence does not
  // clear a memory.
  update({{DeviceKind::watch, now(100, S::full)}});
  EXPECT_TRUE(center_.added.empty());
  EXPECT_EQ(stored(),
            R"({"memories":{"iphone":{"isLow":true,"isFull":false},"watch":{"isLow":false,"isFull":true}}})");

  // Turning them on later does not post the missed alerts.
  settings_.notifiesWhenLow = true;
  settings_.notifiesWhenFull = true;
  update({{DeviceKind::iPhone, now(14, S::onBattery)}, {DeviceKind::watch, now(100, S::full)}});
  EXPECT_TRUE(center_.added.empty());

  // With just the full alert off, low alerts must still come through, as each kind has its own
  // switch.
  settings_.notifiesWhenFull = false;
  // 30 clears the phone's low memory, which nobody was told about, so the 20 that follows is a new
  // crossing and gets posted.
  update({{DeviceKind::iPhone, now(30, S::onBattery)}}, {accessory("Pencil", 20, loop_.now())});
  update({{DeviceKind::iPhone, now(20, S::onBattery)}});
  EXPECT_EQ(center_.addedIdentifiers(), (Ids{"low.accessory.pencil", "low.iphone"}));
}

TEST_F(BatteryNotifierTest, HiddenDevicesAndAccessoriesAreLeftAlone) {
  settings_.hiddenDevices = {DeviceKind::iPad};
  // Accessories are matched by their lower-case name, so this key also covers the MAGIC MOUSE
  // passed below.
  settings_.hiddenAccessories = {{"magic mouse", "Magic Mouse"}};
  update({{DeviceKind::iPad, now(5, S::onBattery)}, {DeviceKind::iPhone, now(50, S::onBattery)}},
         {accessory("MAGIC MOUSE", 5, loop_.now()), accessory("Trackpad", 5, loop_.now())});
  EXPECT_EQ(center_.addedIdentifiers(), (Ids{"low.accessory.trackpad"}));
  // Hidden devices are not even remembered, whereas a switched-off kind of alert is.
  EXPECT_FALSE(notifier_.alerts().memories.contains("ipad"));
  EXPECT_FALSE(notifier_.alerts().memories.contains("accessory.magic mouse"));

  settings_.showsAccessories = false;
  update({}, {accessory("Keyboard", 5, loop_.now())});
  EXPECT_FALSE(notifier_.alerts().memories.contains("accessory.keyboard"));
  // The one notification is still the trackpad's from the first update.
  EXPECT_EQ(center_.added.size(), 1u);
}

TEST_F(BatteryNotifierTest, DeviceChangesComeBeforeAccessoryChanges) {
  update({{DeviceKind::mac, now(15, S::onBattery)}, {DeviceKind::iPhone, now(30, S::onBattery)}},
         {accessory("Beta", 10, loop_.now()), accessory("Alpha", 10, loop_.now())});
  // Beta was passed before Alpha; accessories come out ordered by name, whatever the order of the
  // input.
  EXPECT_EQ(center_.addedIdentifiers(), (Ids{"low.mac", "low.accessory.alpha", "low.accessory.beta"}));
  update({{DeviceKind::mac, now(30, S::charging)}}, {accessory("Alpha", 30, loop_.now()), accessory("Beta", 40, loop_.now())});
  // There is one inner list: all three withdrawals reach the center in a single call.
  EXPECT_EQ(center_.removals, (std::vector<Ids>{{"low.mac", "low.accessory.alpha", "low.accessory.beta"}}));
}

TEST_F(BatteryNotifierTest, QuickUpdatesAreEvaluatedInTurn) {
  notifier_.update({{DeviceKind::iPhone, now(20, S::onBattery)}}, {}, settings_);
  // This call comes before the first one is evaluated, but has to be judged by the memory the
  // first one leaves, where the phone is already low. Measured against the empty starting memory,
  // 19 would post a second alert.
  notifier_.update({{DeviceKind::iPhone, now(19, S::onBattery)}}, {}, settings_);
  loop_.runUntilIdle();
  EXPECT_EQ(center_.addedIdentifiers(), (Ids{"low.iphone"}));
}

TEST_F(BatteryNotifierTest, FreshnessFollowsTheLoopClock) {
  // Taken before the clock moves, so the watch and the accessory are both 1801 seconds old at the
  // update. Such old readings are skipped and leave no memory.
  const BatteryReading reading = now(10, S::onBattery);
  loop_.advance(1801);
  update({{DeviceKind::watch, reading}}, {accessory("Pencil", 3, reading.updatedAt)});
  EXPECT_TRUE(notifier_.alerts().memories.empty());
  EXPECT_FALSE(stored().has_value());
}

TEST_F(BatteryNotifierTest, MemoryOutlivesTheNotifier) {
  update({{DeviceKind::iPhone, now(10, S::onBattery)}});
  FakeNotificationCenter center(loop_);
  // Takes the memory from the defaults in its constructor. The phone is therefore known to be low,
  // and the same 10% posts nothing.
  BatteryNotifier again(loop_, center, defaults_);
  EXPECT_EQ(again.alerts(), notifier_.alerts());
  again.update({{DeviceKind::iPhone, now(10, S::onBattery)}}, {}, settings_);
  loop_.runUntilIdle();
  EXPECT_TRUE(center.added.empty());
}

TEST_F(BatteryNotifierTest, UnreadableMemoryStartsEmpty) {
  // The first value is valid JSON but stored as text, the second is an object without memories,
  // and the third does not parse. All three must give an empty memory instead of an error.
  const std::pair<const char*, DefaultsValue> stored[] = {
      {"text instead of data", std::string(R"({"memories":{}})")},
      {"incomplete", Bytes{'{', '}'}},
      {"not JSON", Bytes{0xff, 0x00}},
  };
  for (const auto& [name, value] : stored) {
    SCOPED_TRACE(name);
    MemoryUserDefaults defaults;
    defaults.set("batteryAlerts", value);
    defaults.set("unrelated", true);
    BatteryNotifier notifier(loop_, center_, defaults);
    EXPECT_TRUE(notifier.alerts().memories.empty());
  }
  MemoryUserDefaults defaults;
  const std::string good = R"({"memories":{"watch":{"isLow":true,"isFull":false}}})";
  defaults.set("batteryAlerts", Bytes(good.begin(), good.end()));
  // The counterpart to the cases above: well-formed bytes are taken over, so the empty results
  // come from the content. The pair is isLow, then isFull.
  EXPECT_EQ(BatteryNotifier(loop_, center_, defaults).alerts().memories.at("watch"),
            (BatteryAlerts::Memory{true, false}));
}

TEST_F(BatteryNotifierTest, PostingAndWithdrawingAreLogged) {
  ScopedLogCapture capture;
  update({{DeviceKind::iPhone, now(20, S::onBattery)}});
  update({{DeviceKind::iPhone, now(25, S::charging)}});
  EXPECT_EQ(capture.sink().messages("BatteryNotifier"),
            (std::vector<std::string>{"Showed low.iphone", "Withdrawing low.iphone"}));
}

TEST_F(BatteryNotifierTest, AMissingServiceIsSaidOnceUntilItReturns) {
  ScopedLogCapture capture;
  center_.status = NotificationAuthorization::notDetermined;
  update({{DeviceKind::iPhone, now(20, S::onBattery)}});
  // The cause is the same as before, so no second line is logged.
  update({{DeviceKind::iPad, now(10, S::onBattery)}});
  // Another cause is logged even though nothing was shown in between.
  center_.status = NotificationAuthorization::denied;
  update({{DeviceKind::iPad, now(9, S::onBattery)}});
  center_.status = NotificationAuthorization::authorized;
  // The readings of 10 and 9 were not evaluated, so 8 is the first low sight of this device and is
  // posted. Getting through also forgets the last cause, which is why the final update logs it
  // again.
  update({{DeviceKind::iPad, now(8, S::onBattery)}});
  center_.status = NotificationAuthorization::notDetermined;
  update({{DeviceKind::iPad, now(7, S::onBattery)}});
  EXPECT_EQ(capture.sink().messages("BatteryNotifier"),
            (std::vector<std::string>{"Not showing notifications: no notification service answers",
                                      "Not showing notifications: they are turned off", "Showed low.ipad",
                                      "Not showing notifications: no notification service answers"}));
}

TEST_F(BatteryNotifierTest, FailuresAreLogged) {
  ScopedLogCapture capture;
  center_.authorizationError = "The service is unavailable.";
  center_.addError = "Too many notifications.";
  notifier_.requestPermission();
  EXPECT_EQ(center_.authorizationRequests, 1);
  update({{DeviceKind::iPhone, now(10, S::onBattery)}});
  EXPECT_EQ(capture.sink().messages("BatteryNotifier"),
            (std::vector<std::string>{"Couldn't ask for permission: The service is unavailable.",
                                      "Couldn't show a notification: Too many notifications."}));
  EXPECT_TRUE(capture.sink().contains("BatteryNotifier", LogLevel::error, "Couldn't show a notification: Too many notifications."));
  // Not retried: the memory already has the crossing.
  update({{DeviceKind::iPhone, now(9, S::onBattery)}});
  // The fake lists an attempt even when it fails, so one entry means the second update did not try
  // again.
  EXPECT_EQ(center_.added.size(), 1u);
}

TEST_F(BatteryNotifierTest, ForegroundNotificationsShowBannerListAndSound) {
  // The notifier sets the handler in its constructor, before any update. The test stops here if it
  // is empty, since calling an empty std::function throws.
  ASSERT_TRUE(center_.presentationHandler);
  std::optional<PresentationOptions> answer;
  center_.presentationHandler(UserNotification{"low.mac", "This computer: low battery", "5% left.", true},
                              [&](PresentationOptions options) { answer = options; });
  // The answer is handed over through the loop, not within the call.
  EXPECT_EQ(answer, std::nullopt);
  loop_.runUntilIdle();
  EXPECT_EQ(answer, (PresentationOptions{true, true, true}));
}

}  // namespace
}  // namespace voltaro
