/*
 * Checks what the battery panel shows and when it is worked out again. panelList() is given the
 * inputs, the computer's time estimate and the current time, and returns the rows, texts and
 * reveal orders; most PanelContentTest cases call it directly. PanelContentModel wraps it with
 * state: a list time that moves every 15 seconds, an estimate read every 5 seconds while it is
 * shown, the settings page and one open chart. The model draws from a FakePanelSource, and a test
 * that edits the source's values calls sourceChanged(), or an action that refreshes by itself,
 * before it looks at the content.
 */
#include <gtest/gtest.h>

#include "panel/PanelContentModel.h"
#include "testing/ManualLoop.h"
#include "tests/support/FakePanelSource.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;
using S = ChargeState;
using K = DeviceKind;
using testing::FakePanelSource;

// The age is in seconds before kNow, so 16 * 60 means a reading taken 16 minutes ago.
BatteryReading reading(std::int64_t level, ChargeState state, double age) { return {level, state, kNow - age}; }

void addPhone(PanelInputs& inputs, BatteryReading phone) {
  inputs.snapshot.reports[K::iPhone] = {K::iPhone, phone, std::nullopt, std::nullopt};
}

void addAccessories(PanelInputs& inputs, int count, double age = 0) {
  AccessoryList list;
  list.updatedAt = kNow - age;
  // Names run "Accessory A", "Accessory B" and so on, with levels from 50 up. A count of 0 still
  // sets a list, just an empty one.
  for (int i = 0; i < count; ++i) {
    Accessory accessory;
    accessory.name = "Accessory " + std::string(1, static_cast<char>('A' + i));
    accessory.level = 50 + i;
    list.accessories.push_back(accessory);
  }
  inputs.snapshot.accessories = list;
}

std::vector<int> accessoryOrders(const PanelList& content) {
  std::vector<int> orders;
  for (const auto& row : content.accessories) orders.push_back(row.revealOrder);
  return orders;
}

TEST(PanelContentTest, RevealOrdersAndScrollingFollowTheAccessoryCount) {
  // Three device rows (iPhone, Apple Watch, Mac): orders 0, 1, 2.
  struct Case {
    int accessories;
    bool scrolls;
    std::vector<int> accessoryOrders;
    int footerOrder;
  };
  // Accessories are numbered from 4, after three device rows and a divider. Eight fit without
  // scrolling and take 4 to 11; from the ninth on they share 11, so a long list does not hold back
  // the footer, which stays at 12.
  const Case cases[] = {
      {0, false, {}, 4},
      {3, false, {4, 5, 6}, 7},
      {8, false, {4, 5, 6, 7, 8, 9, 10, 11}, 12},
      {9, true, {4, 5, 6, 7, 8, 9, 10, 11, 11}, 12},
      {12, true, {4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11}, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accessories);
    PanelInputs inputs;
    inputs.macReading = reading(60, S::onBattery, 0);
    addAccessories(inputs, c.accessories);
    // An estimate is passed so that the time left section exists and its order can be checked.
    const PanelList content = panelList(inputs, MacTimeEstimate::untilEmpty(3600), kNow);
    ASSERT_EQ(content.devices.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(content.devices[i].revealOrder, i);
    EXPECT_EQ(content.accessoryDividerOrder, 3);
    EXPECT_EQ(accessoryOrders(content), c.accessoryOrders);
    EXPECT_EQ(content.accessoriesScroll, c.scrolls);
    // The divider, the time left section and the pairing code share the step just before the
    // footer. With three accessories that is 6, the same as the last accessory row.
    EXPECT_EQ(content.dividerOrder, c.footerOrder - 1);
    ASSERT_TRUE(content.timeLeft);
    EXPECT_EQ(content.timeLeft->revealOrder, c.footerOrder - 1);
    EXPECT_EQ(content.pairingOrder, c.footerOrder - 1);
    EXPECT_EQ(content.footer.revealOrder, c.footerOrder);
  }
  EXPECT_DOUBLE_EQ(revealDelaySeconds(0), 0.1);
  // Each order adds 35 ms to a base of 100 ms, so the footer of a full list starts after 0.52 s.
  EXPECT_DOUBLE_EQ(revealDelaySeconds(12), 0.1 + 0.035 * 12);
}

TEST(PanelContentTest, DeviceRowsShowAgeStalenessAndPower) {
  PanelInputs inputs;
  addPhone(inputs, reading(42, S::charging, 16 * 60));
  // The watch has its own reading and its own age: it is fresh here although the phone that
  // reported it is stale.
  inputs.snapshot.reports[K::iPhone].watch = reading(80, S::onBattery, 60);
  inputs.macReading = reading(70, S::pluggedIn, 3 * 86400);  // the Mac is never stale
  inputs.computerName = "Desk Linux";
  const PanelList content = panelList(inputs, std::nullopt, kNow);
  ASSERT_EQ(content.devices.size(), 3u);

  const auto& phone = content.devices[0];
  EXPECT_EQ(phone.name, "Phone");
  EXPECT_EQ(phone.symbol, "iphone");
  EXPECT_TRUE(phone.isStale);
  EXPECT_EQ(phone.status, "Charging \u00b7 Updated 16 min ago");
  EXPECT_EQ(phone.levelText, "42%");
  EXPECT_TRUE(phone.isOnPower);

  EXPECT_FALSE(content.devices[1].isStale);
  EXPECT_FALSE(content.devices[1].isOnPower);
  EXPECT_FALSE(content.devices[2].isStale);
  // Plugged in without charging still counts as being on power.
  EXPECT_TRUE(content.devices[2].isOnPower);
  EXPECT_EQ(content.devices[1].name, "Watch");
  EXPECT_EQ(content.devices[2].name, "Desk Linux");  // the computer's own name

  PanelInputs empty;
  const PanelList nothing = panelList(empty, std::nullopt, kNow);
  // The three device rows remain without any reading. Missing levels show an en dash, and the
  // computer says "No battery" where the phone says "No reading yet".
  ASSERT_EQ(nothing.devices.size(), 3u);
  EXPECT_EQ(nothing.devices[0].status, "No reading yet");
  EXPECT_EQ(nothing.devices[0].levelText, "\u2013");
  EXPECT_EQ(nothing.devices[2].status, "No battery");
  EXPECT_EQ(nothing.devices[2].name, "Computer");  // no name known
  EXPECT_FALSE(nothing.devices[2].isOnPower);
}

TEST(PanelContentTest, AccessoryRowsShowEarpiecesMissingLevelsAndAge) {
  PanelInputs inputs;
  AccessoryList list;
  list.updatedAt = kNow - 901;
  Accessory buds;
  buds.name = "Buds";
  buds.kind = Accessory::Kind::headphones;
  // There is no overall level, so the row takes the lower earpiece: 75 out of 80 and 75.
  buds.left = 80;
  buds.right = 75;
  Accessory mouse;
  mouse.name = "Mouse";
  mouse.kind = Accessory::Kind::mouse;
  list.accessories = {buds, mouse};
  inputs.snapshot.accessories = list;

  PanelList content = panelList(inputs, std::nullopt, kNow);
  ASSERT_EQ(content.accessories.size(), 2u);
  EXPECT_EQ(content.accessories[0].name, "Buds");
  EXPECT_EQ(content.accessories[0].detail, "Left 80% \u00b7 Right 75%");
  EXPECT_EQ(content.accessories[0].level, 75);
  EXPECT_EQ(content.accessories[0].levelText, "75%");
  EXPECT_TRUE(content.accessories[0].isStale);
  // Neither a level nor earpieces: the row stays in the list with a dash in place of the level.
  EXPECT_EQ(content.accessories[1].level, std::nullopt);
  EXPECT_EQ(content.accessories[1].levelText, "\u2013");

  // Hidden accessories are keyed by the lower-case form of the name, not by the name as displayed.
  inputs.settings.hiddenAccessories["mouse"] = "Mouse";
  content = panelList(inputs, std::nullopt, kNow);
  ASSERT_EQ(content.accessories.size(), 1u);
  inputs.settings.showsAccessories = false;
  EXPECT_TRUE(panelList(inputs, std::nullopt, kNow).accessories.empty());
}

TEST(PanelContentTest, MacLineRoundsMinutesToFive) {
  struct Case {
    std::optional<MacTimeEstimate> estimate;
    std::optional<std::string> line;
    bool calculating;
  };
  // Minutes go to the nearest multiple of five, but not below five. 3 h 12 min 40 s is 192.67 min,
  // or 38.5 fives, which rounds to 39 and so 3 h 15 min. 125 s would round to 0 and is raised to
  // 5. Of the halves, 12.5 min is 2.5 fives and becomes 15, which rounding to even would turn into
  // 10.
  const Case cases[] = {
      {MacTimeEstimate::untilEmpty(125), "5 min left on this computer", false},
      {MacTimeEstimate::untilEmpty(3 * 3600 + 12 * 60 + 40), "3 h 15 min left on this computer", false},
      {MacTimeEstimate::untilEmpty(0), "5 min left on this computer", false},
      {MacTimeEstimate::untilEmpty(7.4 * 60), "5 min left on this computer", false},
      {MacTimeEstimate::untilFull(7.5 * 60), "This computer is full in 10 min", false},  // a half rounds up
      {MacTimeEstimate::untilFull(12.5 * 60), "This computer is full in 15 min", false},
      {MacTimeEstimate::untilFull(120 * 60), "This computer is full in 2 h", false},
      {MacTimeEstimate::calculating(true), "Working out when this computer is full\u2026", true},
      {MacTimeEstimate::calculating(false), "Working out this computer's time left\u2026", true},
      {MacTimeEstimate::chargerTooWeak(), "Charger can't keep up with this computer", false},
      {MacTimeEstimate::fullyCharged(), "This computer is fully charged", false},
      {MacTimeEstimate::notCharging(), "This computer is plugged in, not charging", false},
  };
  PanelInputs inputs;  // no other device has a reading
  for (const auto& c : cases) {
    // The line is dereferenced for the trace, so each case needs one.
    SCOPED_TRACE(*c.line);
    const auto section = panelList(inputs, c.estimate, kNow).timeLeft;
    ASSERT_TRUE(section);
    EXPECT_EQ(section->macLine, c.line);
    EXPECT_EQ(section->headerText, *c.line);
    EXPECT_EQ(section->isCalculating, c.calculating);
    // With no other device to show there is nothing to expand, and so no help text either.
    EXPECT_FALSE(section->hasOthers);
    EXPECT_EQ(section->helpText, "");
  }
  // Values that are not a number, or are negative, end at the five-minute floor as well.
  EXPECT_EQ(macLineMinutes(std::numeric_limits<double>::quiet_NaN()), 5);
  EXPECT_EQ(macLineMinutes(-600), 5);
}

TEST(PanelContentTest, TimeLeftSectionOnADesktop) {
  PanelInputs inputs;
  // No internal battery and no other reading: no section at all.
  EXPECT_FALSE(panelList(inputs, std::nullopt, kNow).timeLeft);

  addPhone(inputs, reading(50, S::onBattery, 60));
  auto section = panelList(inputs, std::nullopt, kNow).timeLeft;
  ASSERT_TRUE(section);
  EXPECT_EQ(section->macLine, std::nullopt);
  EXPECT_EQ(section->headerText, "Time left on your devices");
  EXPECT_FALSE(section->isCalculating);
  // hasOthers tells that there is something to expand, while others stays empty until the section
  // is expanded. The header needs the first to offer the toggle.
  EXPECT_TRUE(section->hasOthers);
  EXPECT_FALSE(section->isExpanded);
  EXPECT_EQ(section->helpText, "Show your other devices");
  EXPECT_TRUE(section->others.empty());

  inputs.showsOtherTimesLeft = true;
  section = panelList(inputs, std::nullopt, kNow).timeLeft;
  ASSERT_TRUE(section);
  EXPECT_EQ(section->helpText, "Hide your other devices");
  ASSERT_EQ(section->others.size(), 1u);
  EXPECT_EQ(section->others[0].kind, K::iPhone);
  EXPECT_EQ(section->others[0].levelText, "50%");

  // Turning the section off wins even when an estimate and another device are there to show.
  inputs.showsTimeLeft = false;
  EXPECT_FALSE(panelList(inputs, MacTimeEstimate::untilEmpty(600), kNow).timeLeft);
}

TEST(PanelContentTest, TimeTextsAndTheChartsRateComeFromOneRate) {
  // 10 % per hour over the last three hours.
  const std::vector<HistoryPoint> draining = {
      {kNow - 3 * 3600, 80, false}, {kNow - 2 * 3600, 70, false}, {kNow - 3600, 60, false}, {kNow - 60, 50, false}};
  const std::vector<HistoryPoint> charging = {
      {kNow - 3 * 3600, 20, true}, {kNow - 2 * 3600, 40, true}, {kNow - 3600, 60, true}, {kNow - 60, 80, true}};
  struct Case {
    const char* name;
    BatteryReading phone;
    std::vector<HistoryPoint> history;
    std::string text;
    std::optional<std::string> rate;  // under the phone's chart
    bool stale;
  };
  // One point gives no slope, so the phone's default of 6 % an hour steps in: 90 / 6 is 15 h. The
  // states that are neither draining nor charging show no rate at all.
  const std::vector<HistoryPoint> one = {{kNow - 60, 90, false}};
  const Case cases[] = {
      {"draining at 10 %/h from 50 %", reading(50, S::onBattery, 60), draining, "about 5 h left",
       "Draining about 10 % an hour", false},
      {"charging at 20 %/h from 80 %", reading(80, S::charging, 60), charging, "full in about 1 h",
       "Charging about 20 % an hour", false},
      {"no run yet: the phone's usual drain", reading(90, S::onBattery, 60), one, "about 15 h left",
       "Draining about 6 % an hour", false},
      {"full", reading(100, S::full, 60), one, "Full", std::nullopt, false},
      {"plugged in", reading(90, S::pluggedIn, 60), one, "Plugged in", std::nullopt, false},
      {"unknown state", reading(90, S::unknown, 60), one, "", std::nullopt, false},
      {"stale: its age instead, no rate", reading(50, S::onBattery, 20 * 60), draining, "20 min ago", std::nullopt,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePanelSource source;
    // The other devices are listed while the section is expanded, and their texts are what this
    // test reads.
    source.values.showsOtherTimesLeft = true;
    addPhone(source.values, c.phone);
    source.values.history[K::iPhone] = c.history;
    source.values.historyKeys = {HistoryKey::of(K::iPhone)};
    ManualLoop loop{kNow};
    PanelContentModel model(loop, source);
    // The rate belongs to the chart, and the chart to the model, so this test goes through a model
    // and opens the chart instead of calling panelList().
    model.toggleChart(HistoryKey::of(K::iPhone));
    const PanelList& content = model.content();
    ASSERT_TRUE(content.timeLeft);
    ASSERT_EQ(content.timeLeft->others.size(), 1u);
    EXPECT_EQ(content.timeLeft->others[0].timeText, c.text);
    // A stale reading swaps the time left for its age and drops the rate, although its history
    // would still give one.
    EXPECT_EQ(content.timeLeft->others[0].isStale, c.stale);
    ASSERT_TRUE(content.chart);
    EXPECT_EQ(content.chart->rateText, c.rate);
  }
}

TEST(PanelContentTest, BluetoothWarnings) {
  using B = HubStatus::Case;
  struct Case {
    HubStatus status;
    bool canOpen;
    std::optional<std::string> warning;
    std::optional<std::string> link;
  };
  // The link needs both a missing permission and a settings page that can be opened. Bluetooth
  // being off gives a warning without a link, and waiting or starting gives no warning.
  const Case cases[] = {
      {HubStatus::of(B::bluetoothOff), true, "Bluetooth is off", std::nullopt},
      {HubStatus::of(B::notAllowed), true, "Bluetooth isn't allowed", "Allow\u2026"},
      {HubStatus::of(B::notAllowed), false, "Bluetooth isn't allowed", std::nullopt},
      {HubStatus::of(B::unsupported), true, "Bluetooth isn't available on this computer", std::nullopt},
      {HubStatus::of(B::waiting), true, std::nullopt, std::nullopt},
      {HubStatus::of(B::starting), true, std::nullopt, std::nullopt},
      {HubStatus::connected({K::iPhone}), true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status.kind));
    PanelInputs inputs;
    inputs.bluetoothStatus = c.status;
    inputs.canOpenBluetoothSettings = c.canOpen;
    const FooterContent footer = panelList(inputs, std::nullopt, kNow).footer;
    EXPECT_EQ(footer.bluetoothWarning, c.warning);
    EXPECT_EQ(footer.bluetoothLink, c.link);
  }
}

TEST(PanelContentTest, FooterButtons) {
  struct Case {
    const char* name;
    LowPowerState lowPower;
    std::optional<PanelButtonContent> button;
    bool approval;
  };
  using H = PanelButtonContent::Hover;
  // The four flags are supported, on, needs approval and switching. Without support the other
  // flags are ignored, so no approval text shows even though that flag is set. While a switch is
  // under way the button keeps its label but its last flag, enabled, turns false.
  const Case cases[] = {
      {"not supported", {false, true, true, false}, std::nullopt, false},
      {"off", {true, false, false, false}, PanelButtonContent{"Low Power Mode: Off", "battery.75percent", H::yellow, false, true}, false},
      {"on", {true, true, false, false}, PanelButtonContent{"Low Power Mode: On", "battery.25percent", H::yellow, true, true}, false},
      {"switching", {true, false, false, true}, PanelButtonContent{"Low Power Mode: Off", "battery.75percent", H::yellow, false, false}, false},
      {"awaiting approval", {true, false, true, false}, PanelButtonContent{"Low Power Mode: Off", "battery.75percent", H::yellow, false, true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelInputs inputs;
    inputs.lowPower = c.lowPower;
    const FooterContent footer = panelList(inputs, std::nullopt, kNow).footer;
    EXPECT_EQ(footer.lowPowerButton, c.button);
    // The approval text comes in addition to the button, which stays enabled.
    if (c.approval) {
      EXPECT_EQ(footer.approvalText, "Voltaro needs an administrator to switch it.");
      EXPECT_EQ(footer.approvalLink, "Open\u2026");
    } else {
      EXPECT_EQ(footer.approvalText, std::nullopt);
    }
    // Settings and Quit look the same whatever state Low Power Mode is in.
    EXPECT_EQ(footer.settings, (PanelButtonContent{"Settings", "gearshape.fill", H::primary, false, true}));
    EXPECT_EQ(footer.quit, (PanelButtonContent{"Quit", "power", H::red, false, true}));
  }
}

TEST(PanelContentTest, PairingCodeOnlyWithoutAPairedPhone) {
  PanelInputs inputs;
  inputs.pairing.macName = "Desk";
  inputs.pairing.secret = {1, 2, 3};
  EXPECT_EQ(panelList(inputs, std::nullopt, kNow).pairingCode, inputs.pairing);
  // The pairing data is still in the inputs; being paired is what hides it.
  inputs.hasPairedPhone = true;
  EXPECT_EQ(panelList(inputs, std::nullopt, kNow).pairingCode, std::nullopt);

  // The battery plugin hint goes with the block.
  inputs.desktopLacksBatteryReports = true;
  EXPECT_EQ(panelList(inputs, std::nullopt, kNow).batteryPluginHint, std::nullopt);
  inputs.hasPairedPhone = false;
  EXPECT_EQ(panelList(inputs, std::nullopt, kNow).batteryPluginHint, std::string(kBatteryPluginHint));
}

TEST(PanelContentTest, DesktopDevicesRowBeforeTheAccessoriesWithTheirHistoryAndTimesLeft) {
  PanelInputs inputs;
  inputs.showsOtherTimesLeft = true;
  addAccessories(inputs, 1);
  inputs.snapshot.desktopDevices = {
      {"kdeconnect:a", "Pixel 7", DesktopDevice::Kind::phone, 50, false, true, kNow - 1800},
      {"upower:m", "MX Anywhere 3", DesktopDevice::Kind::mouse, 35, false, true, kNow - 600},
  };
  // The phone drained 80 → 50 over three hours: 10 %/h.
  for (int step = 0; step <= 6; ++step) {
    // Steps of half an hour, each 5 % lower, end at 50 % right at kNow. At 10 % an hour the 50 %
    // left gives "about 5 h left", as expected below.
    inputs.namedHistory["kdeconnect:a"].push_back({kNow - 3 * 3600 + step * 1800.0, 80 - 5 * step, false});
  }
  // The phone alone gets a key, so its row can open a chart and the mouse's cannot.
  inputs.historyKeys.insert(HistoryKey{"kdeconnect:a"});
  const PanelList content = panelList(inputs, std::nullopt, kNow);
  ASSERT_EQ(content.accessories.size(), 3u);
  EXPECT_EQ(content.accessories[0].symbol, "iphone");
  EXPECT_EQ(content.accessories[0].historyKey, HistoryKey{"kdeconnect:a"});
  EXPECT_EQ(content.accessories[1].symbol, "computermouse");
  EXPECT_EQ(content.accessories[1].historyKey, std::nullopt) << "no points: no chart";
  EXPECT_EQ(content.accessories[2].name, "Accessory A");
  EXPECT_EQ(content.accessories[2].historyKey, std::nullopt);
  std::vector<int> orders = accessoryOrders(content);
  // Desktop devices and accessories are counted together; a second count starting at 4 would
  // reveal two rows at the same moment.
  EXPECT_EQ(orders, (std::vector<int>{4, 5, 6})) << "three device rows, then one stagger across both kinds of rows";

  ASSERT_TRUE(content.timeLeft);
  std::vector<std::string> times;
  for (const auto& other : content.timeLeft->others) {
    // A time left entry carries a key for a desktop device even when it has no points, unlike the
    // key on the row, which promises a chart. The accessory's entry, if listed, has none and is
    // passed over.
    if (other.historyKey) times.push_back(other.name + ": " + other.timeText);
  }
  // The mouse has no history and no default pace: no guess.
  EXPECT_EQ(times, (std::vector<std::string>{"Pixel 7: about 5 h left", "MX Anywhere 3: On battery"}));
}

class PanelContentModelTest : public ::testing::Test {
 protected:
  PanelContentModelTest() {
    source.values.macReading = reading(60, S::onBattery, 0);
    addPhone(source.values, reading(50, S::onBattery, 0));
    // The estimate is kept apart from the values because the model reads it on a timer of its own.
    source.estimate = MacTimeEstimate::untilEmpty(3600);
  }

  ManualLoop loop{kNow};
  FakePanelSource source;
};

TEST_F(PanelContentModelTest, ListTimeMovesEveryFifteenSeconds) {
  PanelContentModel model(loop, source);
  int changes = 0;
  model.onChange = [&] { ++changes; };
  EXPECT_EQ(model.content().devices[0].status, "On battery \u00b7 Updated just now");

  loop.advance(14.9);
  // The list time stands still between ticks, so the ages in all rows are worked out from the same
  // moment.
  EXPECT_EQ(model.listNow(), kNow);
  loop.advance(60 - 14.9);  // four list ticks
  EXPECT_EQ(model.listNow(), kNow + 60);
  EXPECT_EQ(model.content().devices[0].status, "On battery \u00b7 Updated 1 min ago");
  EXPECT_GE(changes, 1);

  // A change of the source is drawn at once, with the list's time unchanged.
  loop.advance(5);
  source.values.hasPairedPhone = true;
  // The loop is at 65 s here. Redrawing for a change must not move the list time, which stays at
  // the tick of 60 s until the next one.
  model.sourceChanged();
  EXPECT_FALSE(model.content().pairingCode);
  EXPECT_EQ(model.listNow(), kNow + 60);
}

TEST_F(PanelContentModelTest, EstimateIsReReadEveryFiveSecondsWhileTheSectionIsShown) {
  auto model = std::make_unique<PanelContentModel>(loop, source);
  // Taken as a base, because the number of reads during construction does not matter here.
  const int atStart = source.estimateReads;
  // The new estimate is not announced; it shows once the five-second timer reads it again. 125 s
  // is then raised to the five-minute floor.
  source.estimate = MacTimeEstimate::untilEmpty(125);
  loop.advance(4.9);
  EXPECT_EQ(source.estimateReads, atStart);
  loop.advance(0.1);
  EXPECT_EQ(source.estimateReads, atStart + 1);
  EXPECT_EQ(model->content().timeLeft->macLine, "5 min left on this computer");

  // Not while the settings replace the list, nor with the section turned off.
  model->showSettings();
  // Twenty seconds would hold four reads if the timer were still reading.
  loop.advance(20);
  EXPECT_EQ(source.estimateReads, atStart + 1);
  model->closeSettings();
  source.values.showsTimeLeft = false;
  model->sourceChanged();
  loop.advance(20);
  EXPECT_EQ(source.estimateReads, atStart + 1);
  source.values.showsTimeLeft = true;
  model->sourceChanged();
  loop.advance(10);
  // Ten seconds give two reads, 1 + 2 = 3. Bringing the section back does not add an immediate
  // one.
  EXPECT_EQ(source.estimateReads, atStart + 3);

  // The timers end with the content.
  model.reset();
  loop.advance(60);
  EXPECT_EQ(source.estimateReads, atStart + 3);
}

TEST_F(PanelContentModelTest, OneHeartbeatPerAppearanceAndSettingsResetOnClose) {
  PanelContentModel model(loop, source);
  EXPECT_EQ(source.heartbeats, 0);
  model.appeared();
  // A second appearance without a disappearance in between is ignored, so one opening sends one
  // heartbeat.
  model.appeared();
  EXPECT_EQ(source.heartbeats, 1);

  model.showSettings();
  EXPECT_TRUE(model.showsSettings());
  // Going away also leaves the settings, so the panel opens on the list the next time.
  model.disappeared();
  EXPECT_FALSE(model.showsSettings());
  model.appeared();
  EXPECT_EQ(source.heartbeats, 2);

  // Closing the settings shows what they changed.
  model.showSettings();
  source.values.showsTimeLeft = false;
  // No sourceChanged() comes in between: closing the settings reads the inputs again by itself.
  model.closeSettings();
  EXPECT_FALSE(model.content().timeLeft);
}

TEST_F(PanelContentModelTest, ActionsReachTheSource) {
  PanelContentModel model(loop, source);
  // The section toggles only when other devices exist.
  EXPECT_EQ(model.content().timeLeft->others.size(), 0u);
  // The choice goes to the source, and the content reflects it as soon as the call returns.
  model.toggleOtherTimesLeft();
  EXPECT_TRUE(source.values.showsOtherTimesLeft);
  EXPECT_EQ(model.content().timeLeft->others.size(), 1u);

  source.values.snapshot = {};
  model.sourceChanged();
  // Nothing is left to expand, so the request is dropped and the stored choice stays as it was.
  model.toggleOtherTimesLeft();
  EXPECT_TRUE(source.values.showsOtherTimesLeft);

  source.values.lowPower = {true, true, false, false};
  model.sourceChanged();
  // The mode is on, so toggling asks for the opposite, false. The second call comes during the
  // switch and must not add another entry.
  model.toggleLowPower();
  source.values.lowPower.isSwitching = true;
  model.sourceChanged();
  model.toggleLowPower();  // disabled while switching
  EXPECT_EQ(source.lowPowerSwitches, std::vector<bool>{false});
}

TEST_F(PanelContentModelTest, RowsWithPointsUnfoldOneChartAtATimeReadOncePerOpening) {
  source.values.history[K::iPhone] = {{kNow - 600, 51, false}, {kNow - 60, 50, false}};
  source.values.history[K::mac] = {{kNow - 60, 60, false}};
  // The watch gets no key and the accessory has no series, so their rows must not offer a chart.
  source.values.historyKeys = {HistoryKey::of(K::iPhone), HistoryKey::of(K::mac)};
  addAccessories(source.values, 1);
  PanelContentModel model(loop, source);
  const PanelList& content = model.content();
  // Phone, watch (no points), computer; the accessory has no series.
  ASSERT_EQ(content.devices.size(), 3u);
  EXPECT_EQ(content.devices[0].historyKey, HistoryKey::of(K::iPhone));
  EXPECT_EQ(content.devices[1].historyKey, std::nullopt);
  EXPECT_EQ(content.devices[2].historyKey, HistoryKey::of(K::mac));
  EXPECT_EQ(content.accessories[0].historyKey, std::nullopt);
  EXPECT_EQ(content.chart, std::nullopt);

  model.toggleChart(HistoryKey::of(K::iPhone));
  ASSERT_TRUE(model.content().chart);
  EXPECT_EQ(model.content().chart->key, HistoryKey::of(K::iPhone));
  EXPECT_EQ(model.content().chart->span, ChartSpan::day);
  EXPECT_EQ(model.chartPoints(), source.values.history[K::iPhone]);
  EXPECT_EQ(source.historyReads, 1);

  // The list moving on and span changes draw from the points already read.
  model.setChartSpan(ChartSpan::fortnight);
  // Four list ticks pass. The chart's right edge follows the list time, but the points stay those
  // read when the chart was opened.
  loop.advance(60);
  EXPECT_EQ(model.content().chart->span, ChartSpan::fortnight);
  EXPECT_EQ(model.content().chart->now, kNow + 60);
  EXPECT_EQ(source.historyReads, 1);

  // Another row's chart replaces it and starts at 24 hours again.
  model.toggleChart(HistoryKey::of(K::mac));
  EXPECT_EQ(model.content().chart->key, HistoryKey::of(K::mac));
  EXPECT_EQ(model.content().chart->span, ChartSpan::day);
  EXPECT_EQ(source.historyReads, 2);
  model.toggleChart(HistoryKey::of(K::mac));
  EXPECT_EQ(model.content().chart, std::nullopt);

  // A chart whose row leaves the list closes with it.
  model.toggleChart(HistoryKey::of(K::iPhone));
  source.values.settings.hiddenDevices = {K::iPhone};
  model.sourceChanged();
  EXPECT_EQ(model.content().chart, std::nullopt);
  // Closing is final: bringing the row back does not reopen its chart, the user has to ask again.
  source.values.settings.hiddenDevices.clear();
  model.sourceChanged();
  EXPECT_EQ(model.content().chart, std::nullopt);
}

TEST_F(PanelContentModelTest, ADesktopDevicesChartStatesTheRateItsTimeLeftUses) {
  const HistoryKey phone{"kdeconnect:a"};
  source.values.snapshot.desktopDevices = {
      {phone.id, "Pixel 7", DesktopDevice::Kind::phone, 50, false, true, kNow - 60},
      {"upower:m", "Mouse", DesktopDevice::Kind::mouse, 35, false, true, kNow - 60},
  };
  // 80 → 50 over three hours: 10 % an hour.
  for (int step = 0; step <= 6; ++step) {
    // The points are stored under the same id as the device, which is what links the history to
    // its row.
    source.values.namedHistory[phone.id].push_back({kNow - 3 * 3600 + step * 1800.0, 80 - 5 * step, false});
  }
  // One point is enough to open a chart, though not to work out a rate.
  source.values.namedHistory["upower:m"] = {{kNow - 60, 35, false}};
  source.values.historyKeys = {phone, HistoryKey{"upower:m"}};
  PanelContentModel model(loop, source);

  model.toggleChart(phone);
  ASSERT_TRUE(model.content().chart);
  EXPECT_EQ(model.content().chart->rateText, "Draining about 10 % an hour");
  // One point says nothing of a mouse's pace, and it has no default one.
  model.toggleChart(HistoryKey{"upower:m"});
  ASSERT_TRUE(model.content().chart);
  EXPECT_EQ(model.content().chart->rateText, std::nullopt);

  // Gone from the list: the chart closes.
  source.values.snapshot.desktopDevices.pop_back();
  model.sourceChanged();
  EXPECT_EQ(model.content().chart, std::nullopt);
}

TEST(PanelContentTest, AnAccessoryWithASeriesUnfoldsAChart) {
  // Any row whose series has points, whatever keeps it.
  PanelInputs inputs;
  addAccessories(inputs, 2);
  // The accessory's key is built from its matched name, "accessory b". The presence of that key
  // alone decides that the row can unfold; the inputs hold no points here.
  inputs.historyKeys = {HistoryKey::ofAccessory(matchKey("Accessory B"))};
  const PanelList content = panelList(inputs, std::nullopt, kNow);
  ASSERT_EQ(content.accessories.size(), 2u);
  EXPECT_EQ(content.accessories[0].historyKey, std::nullopt);
  EXPECT_EQ(content.accessories[1].historyKey, HistoryKey::ofAccessory("accessory b"));
}

}  // namespace
}  // namespace voltaro
