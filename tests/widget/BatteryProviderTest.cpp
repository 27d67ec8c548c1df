/*
 * Checks how the battery provider joins a stored snapshot, settings, this computer's battery, the
 * clock and a computer name into widget entries and timelines. The fixture feeds the provider
 * lambdas that read its own members, so a test changes a member and asks again. A second group
 * runs the provider over real files in a temporary home, and the last test builds an entry
 * directly from a snapshot, with no provider between.
 */
#include "widget/BatteryProvider.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "base/Files.h"
#include "model/GroupStore.h"
#include "widget/WidgetLayout.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

// Central European time (UTC+1, no daylight saving), so the hours below are
// not the UTC ones.
class FixedTimeZone {
 public:
  // A POSIX TZ offset counts westwards, so "CET-1" is one hour ahead of UTC. The variable belongs
  // to the whole process, and tzset makes the C library take it up.
  FixedTimeZone() {
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
  }
  ~FixedTimeZone() {
    if (saved_.empty()) {
      ::unsetenv("TZ");
    } else {
      ::setenv("TZ", saved_.c_str(), 1);
    }
    ::tzset();
  }

 private:
  std::string saved_;
};

// 2026-03-10 at hh:mm in UTC+1.
AbsoluteTime localTime(int hour, int minute) {
  // tm counts years from 1900 and months from 0, so 126 and 2 are March 2026. Hour 0 gives tm_hour
  // -1, which timegm normalises to 23:00 UTC on 9 March, the same moment as local midnight on the
  // 10th.
  std::tm utc{};
  utc.tm_year = 126;
  utc.tm_mon = 2;
  utc.tm_mday = 10;
  utc.tm_hour = hour - 1;
  utc.tm_min = minute;
  // timegm reads the fields as UTC whatever TZ says, so the result does not depend on
  // FixedTimeZone.
  return absoluteFromUnix(static_cast<double>(::timegm(&utc)));
}

Accessory named(std::string name, std::optional<std::int64_t> level) {
  Accessory accessory;
  accessory.name = std::move(name);
  accessory.level = level;
  return accessory;
}

class BatteryProviderTest : public ::testing::Test {
 protected:
  // Declared first, so the zone is set before the provider is built and restored only after it is
  // gone.
  FixedTimeZone zone_;
  AbsoluteTime now_ = localTime(12, 0);
  MacSnapshot snapshot_;
  AppSettings settings_;
  std::optional<BatteryReading> mac_ = BatteryReading{55, ChargeState::charging, 0};
  // Counts calls of the snapshot source, which shows whether a result came from one read or none.
  int snapshotReads_ = 0;
  // The lambdas look at the members when called, not when built. None may run during construction,
  // since computerName_ is initialised after this member.
  BatteryProvider provider_{ProviderSources{
      [this] {
        ++snapshotReads_;
        return snapshot_;
      },
      [this] { return settings_; }, [this] { return mac_; }, [this] { return now_; }, localHour,
      [this] { return computerName_; }}};
  std::optional<std::string> computerName_ = "Desk Linux";

  // One phone report yields two readings, the phone's and its watch's. Dates are taken from now_
  // at the moment of the call, so a test that needs another time sets now_ first.
  void addPhone(std::vector<Accessory> accessories) {
    DeviceReport report;
    report.device = DeviceKind::iPhone;
    report.reading = BatteryReading{70, ChargeState::onBattery, now_ - 30};
    report.watch = BatteryReading{40, ChargeState::onBattery, now_ - 60};
    report.accessories = AccessoryList{std::move(accessories), now_ - 30};
    snapshot_.reports[DeviceKind::iPhone] = report;
  }
};

// The cases sit on both edges of the night. Counting UTC hours would fail two of them: local 0:00
// is 23:00 UTC and would give 120 instead of 1800, and local 7:00 is 06:00 UTC and would give 1800
// instead of 120.
TEST_F(BatteryProviderTest, ReloadsAfterHalfAnHourBeforeSevenLocalTimeElseAfterTwoMinutes) {
  struct Case {
    int hour, minute;
    double after;
  };
  for (const Case& c : {Case{0, 0, 1800}, Case{6, 59, 1800}, Case{7, 0, 120}, Case{23, 59, 120}}) {
    SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute);
    now_ = localTime(c.hour, c.minute);
    EXPECT_EQ(provider_.timeline().reloadAfter, now_ + c.after);
  }
}

// Every entry, the sample too, names this computer as it is called now.
TEST_F(BatteryProviderTest, EntriesCarryThisComputersName) {
  EXPECT_EQ(provider_.timeline().entries.back().computerName, "Desk Linux");
  EXPECT_EQ(provider_.placeholder().computerName, "Desk Linux");
  computerName_ = "Renamed";
  EXPECT_EQ(provider_.snapshot(false).computerName, "Renamed");
  computerName_.reset();
  EXPECT_EQ(provider_.snapshot(false).computerName, "") << "no name: the views say \"Computer\"";
}

// Entries 0 to 59 are a minute apart. From 60 to 300 minutes they are ten minutes apart, which
// adds 240 / 10 + 1 = 25 and makes 85, with the last at index 84.
TEST_F(BatteryProviderTest, TimelineHoldsEightyFiveEntriesOfOneReadEndingAtFiveHours) {
  addPhone({});
  const Timeline timeline = provider_.timeline();
  EXPECT_EQ(snapshotReads_, 1);
  ASSERT_EQ(timeline.entries.size(), 85u);
  EXPECT_EQ(timeline.entries.front().date, now_);
  EXPECT_EQ(timeline.entries[59].date, now_ + 59 * 60);
  EXPECT_EQ(timeline.entries[60].date, now_ + 60 * 60);
  EXPECT_EQ(timeline.entries[61].date, now_ + 70 * 60);
  EXPECT_EQ(timeline.entries.back().date, now_ + 300 * 60);
  for (const BatteryEntry& entry : timeline.entries) {
    EXPECT_EQ(entry.readings, timeline.entries.front().readings);
    EXPECT_EQ(entry.devices, timeline.entries.front().devices);
  }
}

TEST_F(BatteryProviderTest, EntryJoinsReportsWithThisComputersBatteryAndAccessories) {
  addPhone({named("Controller", 50)});
  snapshot_.accessories = AccessoryList{{named("Mouse", 30)}, now_ - 10};
  const BatteryEntry entry = provider_.snapshot(false);
  EXPECT_EQ(entry.date, now_);
  EXPECT_EQ(entry.readings.at(DeviceKind::mac), *mac_);
  EXPECT_EQ(entry.readings.at(DeviceKind::iPhone).level, 70);
  EXPECT_EQ(entry.readings.at(DeviceKind::watch).level, 40);
  EXPECT_EQ(entry.devices, (std::vector<DeviceKind>{DeviceKind::iPhone, DeviceKind::watch, DeviceKind::mac}));
  ASSERT_EQ(entry.accessories.size(), 2u);
  // The expected list comes from mergeConnected itself, so this checks which lists are passed and
  // in what order, not the merging rules.
  EXPECT_EQ(entry.accessories, mergeConnected({{DeviceKind::iPhone, snapshot_.reports[DeviceKind::iPhone].accessories.value()},
                                               {DeviceKind::mac, *snapshot_.accessories}}));

  mac_.reset();
  settings_.hiddenDevices = {DeviceKind::iPhone};
  const BatteryEntry withoutBattery = provider_.snapshot(false);
  EXPECT_FALSE(withoutBattery.readings.contains(DeviceKind::mac));
  EXPECT_EQ(withoutBattery.readings.size(), 2u);  // hidden devices keep their readings
  // The computer stays in the device list even without a battery reading; hiding affects this list
  // alone.
  EXPECT_EQ(withoutBattery.devices, (std::vector<DeviceKind>{DeviceKind::watch, DeviceKind::mac}));
}

TEST_F(BatteryProviderTest, AccessoriesSwitchedOffOrHiddenByMatchKeyAreLeftOut) {
  addPhone({named("Bob\u2019s AirPods", 50), named("Keyboard", 60), named("Pad", 70)});
  // The first key is made from capitals and a straight apostrophe, while the phone sends a curly
  // one, so it matches only if matchKey evens out both.
  settings_.hiddenAccessories = {{matchKey("BOB'S AIRPODS"), "Bob's AirPods"}, {"keyboard", "Keyboard"}};
  const BatteryEntry entry = provider_.snapshot(false);
  ASSERT_EQ(entry.accessories.size(), 1u);
  EXPECT_EQ(entry.accessories[0].accessory.name, "Pad");

  settings_.showsAccessories = false;
  EXPECT_TRUE(provider_.snapshot(false).accessories.empty());
  EXPECT_TRUE(provider_.timeline().entries.back().accessories.empty());
}

TEST_F(BatteryProviderTest, PlaceholderIsTheSampleMadeOnceWhateverTheStoreHolds) {
  addPhone({named("Controller", 50)});
  const BatteryEntry placeholder = provider_.placeholder();
  BatteryEntry expected = sampleEntryAt(now_);
  expected.computerName = "Desk Linux";
  EXPECT_EQ(placeholder, expected);
  // Ten minutes later the same entry is still expected: the sample is kept from the first call,
  // not dated anew.
  now_ += 600;
  EXPECT_EQ(provider_.placeholder(), placeholder);
  EXPECT_EQ(snapshotReads_, 0);

  EXPECT_EQ(placeholder.readings.size(), 3u);
  EXPECT_EQ(placeholder.readings.at(DeviceKind::watch), (BatteryReading{64, ChargeState::charging, placeholder.date - 240}));
  EXPECT_EQ(placeholder.devices, (std::vector<DeviceKind>{DeviceKind::iPhone, DeviceKind::watch, DeviceKind::mac}));
  ASSERT_EQ(placeholder.accessories.size(), 5u);
  EXPECT_EQ(placeholder.accessories[0].accessory.name, "Earbuds");
}

TEST_F(BatteryProviderTest, PreviewShowsTheSampleUntilThreeDevicesHaveReadings) {
  // Asked for before the clock moves, so a sample made afresh at the later time would not pass for
  // this one.
  const BatteryEntry sample = provider_.placeholder();
  now_ += 60;
  EXPECT_EQ(provider_.snapshot(true), sample);  // only this computer's battery
  EXPECT_EQ(provider_.snapshot(false).readings.size(), 1u);
  // Adds the phone and watch readings to the computer's own, going from one to the three that end
  // the sample.
  addPhone({});
  const BatteryEntry real = provider_.snapshot(true);
  EXPECT_EQ(real.readings.size(), 3u);
  EXPECT_EQ(real.date, now_);
}

// The widget only reads the store; setting damaged documents aside, with the
// line that names them, is the application's part when it next starts.
TEST(BatteryProviderStoreTest, ADamagedStoreReadsAsEmptyAndIsLeftAsItIs) {
  const testing::TempHome home;
  const AppInfo group{"app.test.Widget", "1.0", "group.test"};
  const auto folder = home.dataHome() / "group.test";
  const BatteryReading mac{55, ChargeState::charging, 0};
  BatteryProvider provider(groupStoreSources(
      group, [&] { return mac; }, [] { return AbsoluteTime{1000}; }));

  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> place;
  };
  const auto text = [](std::string contents) {
    // Captures the text by value, because the returned function outlives the parameter.
    return [contents](const std::filesystem::path& file) { testing::writeTextFile(file, contents); };
  };
  // The pipe has no writer, so a plain blocking open for reading would hang the test instead of
  // failing it.
  const Case cases[] = {
      {"half written", text(R"({"reports":{"iPhone":{"reading":{"level":7)")},
      {"empty", text("")},
      {"another kind of document", text(R"(["not", "ours"])")},
      {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directories(file / "inside"); }},
      {"a pipe", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
  };
  for (const char* name : {"Snapshot.json", "Settings.json"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.name);
      // Each case needs an empty folder: a leftover would spoil the listing below and make mkfifo
      // fail on an existing path.
      std::filesystem::remove_all(folder);
      ASSERT_TRUE(ensureDirectory(folder).ok());
      const auto file = folder / name;
      c.place(file);
      // Looks at the entry itself without opening it, which also works for the pipe.
      const auto before = std::filesystem::symlink_status(file).type();
      const auto contents = readRegularFile(file);
      // Starts after the set-up, so only lines logged from here on count.
      ScopedLogCapture capture;

      const BatteryEntry entry = provider.snapshot(false);
      EXPECT_EQ(entry.readings, (std::map<DeviceKind, BatteryReading>{{DeviceKind::mac, mac}}));
      EXPECT_EQ(std::filesystem::symlink_status(file).type(), before) << "still in place";
      EXPECT_EQ(readRegularFile(file).text, contents.text) << "byte for byte";
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".damaged")));
      std::vector<std::string> entries;
      for (const auto& present : std::filesystem::directory_iterator(folder))
        entries.push_back(present.path().filename());
      EXPECT_EQ(entries, std::vector<std::string>{name}) << "nothing written beside it";
      // The streamed message is evaluated only on failure, when there is a first record to show.
      EXPECT_TRUE(capture.sink().records().empty()) << capture.sink().records().front().message;
    }
  }
}

}  // namespace
}  // namespace voltaro

namespace voltaro {
namespace {

TEST(BatteryEntryTest, DesktopDevicesLeadTheAccessoriesWithTheirOwnSymbols) {
  constexpr AbsoluteTime kNow = 800000000;
  MacSnapshot snapshot;
  // Pixel 7 and Galaxy Tab have the same age, 7200 seconds, but only the one out of reach fades.
  // Old Phone, at 90000 seconds, is past a day's 86400.
  snapshot.desktopDevices = {
      {"kdeconnect:a", "Pixel 7", DesktopDevice::Kind::phone, 64, false, true, kNow - 7200},
      {"kdeconnect:b", "Galaxy Tab", DesktopDevice::Kind::tablet, 52, true, false, kNow - 7200},
      {"kdeconnect:c", "Old Phone", DesktopDevice::Kind::phone, 10, false, false, kNow - 90000},
      {"upower:m", "MX Anywhere 3", DesktopDevice::Kind::mouse, 35, false, true, kNow - 60},
  };
  snapshot.accessories = AccessoryList{{Accessory{"Keyboard", Accessory::Kind::keyboard, 80, {}, {}, {}}}, kNow};
  AppSettings settings;
  // Keyed by the device's id, not its name. The mouse is in reach and a minute old, so this
  // setting alone keeps it out.
  settings.hiddenAccessories["upower:m"] = "MX Anywhere 3";
  const BatteryEntry entry = makeEntry(snapshot, std::nullopt, settings, kNow);

  std::vector<std::string> shown;
  for (const ConnectedAccessory& item : entry.accessories) {
    // The ids run on from the devices into the accessories, and left-out items leave no gap: 0, 1,
    // then 2 for the keyboard.
    shown.push_back(item.accessory.name + " " + accessorySymbol(item) + (isStale(item, kNow) ? " stale" : "") + " #" +
                    std::to_string(item.id));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Pixel 7 iphone #0", "Galaxy Tab ipad stale #1", "Keyboard keyboard #2"}))
      << "in reach: current; out of reach for two hours: faded; a day: gone; hidden by id";
}

}  // namespace
}  // namespace voltaro
