#include "alerts/BatteryHistory.h"
#include "alerts/HistoryFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/Files.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::TempHome;
using testing::writeTextFile;

constexpr AbsoluteTime kStart = 800000000;
constexpr double kDay = 86400;

BatteryReading reading(std::int64_t level, ChargeState state, AbsoluteTime at) { return {level, state, at}; }

class BatteryHistoryTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return home_.dataHome() / "app.test" / "BatteryHistory.json"; }
  std::string fileText() const { return readFile(file()).value_or("<missing>"); }

  TempHome home_;
  ManualLoop loop_{kStart};
  BackgroundDiskSync sync_{loop_};
};

TEST_F(BatteryHistoryTest, StandardFileIsInTheDataFolderUnderTheBundleIdentifier) {
  AppInfo info;
  info.bundleIdentifier = "app.test";
  EXPECT_EQ(BatteryHistory::standardFile(info), home_.dataHome() / "app.test" / "BatteryHistory.json");
  info.bundleIdentifier.reset();
  EXPECT_EQ(BatteryHistory::standardFile(info), home_.dataHome() / "Voltaro" / "BatteryHistory.json");

  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(BatteryHistory::standardFile(info), std::nullopt);
}

TEST_F(BatteryHistoryTest, RecordKeepsChangesAndSpacesOutUnchangedReadings) {
  using S = ChargeState;
  struct Case {
    const char* name;
    std::vector<std::optional<BatteryReading>> readings;
    std::vector<HistoryPoint> expected;
  };
  const Case cases[] = {
      {"unchanged 10 minutes apart", {reading(50, S::onBattery, kStart), reading(50, S::onBattery, kStart + 600)},
       {{kStart, 50, false}}},
      {"unchanged 15 minutes apart", {reading(50, S::onBattery, kStart), reading(50, S::onBattery, kStart + 900)},
       {{kStart, 50, false}, {kStart + 900, 50, false}}},
      {"same date, other level", {reading(50, S::onBattery, kStart), reading(49, S::onBattery, kStart)},
       {{kStart, 50, false}}},
      {"earlier date", {reading(50, S::onBattery, kStart), reading(40, S::charging, kStart - 3600)},
       {{kStart, 50, false}}},
      {"one percent a second later", {reading(50, S::onBattery, kStart), reading(49, S::onBattery, kStart + 1)},
       {{kStart, 50, false}, {kStart + 1, 49, false}}},
      {"plugged in a second later", {reading(50, S::onBattery, kStart), reading(50, S::pluggedIn, kStart + 1)},
       {{kStart, 50, false}, {kStart + 1, 50, true}}},
      {"charging and full count as on power",
       {reading(98, S::charging, kStart), reading(100, S::full, kStart + 60)},
       {{kStart, 98, true}, {kStart + 60, 100, true}}},
      {"absent and unknown are ignored",
       {std::nullopt, reading(50, S::unknown, kStart), reading(60, S::onBattery, kStart + 1),
        reading(61, S::unknown, kStart + 2)},
       {{kStart + 1, 60, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatteryHistory history(loop_, std::nullopt, sync_);
    for (const auto& r : c.readings) history.record(r, DeviceKind::iPhone);
    const auto it = history.points().find(DeviceKind::iPhone);
    EXPECT_EQ(it == history.points().end() ? std::vector<HistoryPoint>{} : it->second, c.expected);
  }
}

TEST_F(BatteryHistoryTest, SavesCompactFileOnEveryRecordedPoint) {
  BatteryHistory history(loop_, file(), sync_);
  history.record(reading(80, ChargeState::charging, kStart + 0.5), DeviceKind::mac);
  EXPECT_EQ(fileText(), R"({"mac":[{"date":800000000.5,"level":80,"onPower":true}]})");
  history.record(reading(50, ChargeState::onBattery, kStart), DeviceKind::iPhone);
  history.record(reading(49, ChargeState::onBattery, kStart + 60), DeviceKind::iPhone);
  EXPECT_EQ(fileText(),
            R"({"iphone":[{"date":800000000,"level":50,"onPower":false},{"date":800000060,"level":49,"onPower":false}],)"
            R"("mac":[{"date":800000000.5,"level":80,"onPower":true}]})");

  BatteryHistory reloaded(loop_, file(), sync_);
  EXPECT_EQ(reloaded.points(), history.points());
}

TEST_F(BatteryHistoryTest, PrunesOnlyTheRecordingDeviceToFourteenDays) {
  BatteryHistory history(loop_, file(), sync_);
  history.record(reading(90, ChargeState::onBattery, kStart), DeviceKind::watch);
  // One point an hour for 15 days.
  for (int hour = 0; hour <= 15 * 24; ++hour) {
    history.record(reading(hour % 2 == 0 ? 50 : 51, ChargeState::onBattery, loop_.now()), DeviceKind::iPhone);
    loop_.advance(3600);
  }
  const auto& phone = history.points().at(DeviceKind::iPhone);
  const AbsoluteTime lastRecording = kStart + 15 * 24 * 3600;
  EXPECT_EQ(phone.back().date, lastRecording);
  EXPECT_EQ(phone.front().date, lastRecording - 14 * kDay);  // exactly at the cutoff stays
  EXPECT_EQ(phone.size(), 14u * 24u + 1u);
  // The watch stopped reporting: its old point stays.
  EXPECT_EQ(history.points().at(DeviceKind::watch), (std::vector<HistoryPoint>{{kStart, 90, false}}));
  EXPECT_EQ(fileText(), encodeHistory(history.points()));
}

TEST_F(BatteryHistoryTest, PruningAnOutOfOrderFileKeepsTheFileInStep) {
  // Written by hand: an old point in the middle, a recent one first.
  writeTextFile(file(), R"({"mac":[{"date":800000000,"level":50,"onPower":false},)"
                        R"({"date":700000000,"level":60,"onPower":false},)"
                        R"({"date":800000100,"level":40,"onPower":true}]})");
  BatteryHistory history(loop_, file(), sync_);
  loop_.advance(14 * kDay - 50);
  history.record(reading(41, ChargeState::charging, loop_.now()), DeviceKind::mac);
  // The first point is not old yet, so nothing is scanned.
  EXPECT_EQ(history.points().at(DeviceKind::mac).size(), 4u);
  loop_.advance(100);
  history.record(reading(42, ChargeState::charging, loop_.now()), DeviceKind::mac);
  EXPECT_EQ(history.points().at(DeviceKind::mac),
            (std::vector<HistoryPoint>{{kStart + 100, 40, true},
                                       {kStart + 14 * kDay - 50, 41, true},
                                       {kStart + 14 * kDay + 50, 42, true}}));
  EXPECT_EQ(fileText(), encodeHistory(history.points()));
}

TEST_F(BatteryHistoryTest, LoadingDropsUnknownKeysAndSetsAsideFilesWithIncompletePoints) {
  struct Case {
    const char* name;
    std::string text;
    HistoryPoints expected;
  };
  const Case cases[] = {
      {"extra key", R"({"ipad":[{"date":1.5,"level":40,"onPower":true}],"toaster":[]})",
       {{DeviceKind::iPad, {{1.5, 40, true}}}}},
      {"integral level written as a fraction", R"({"watch":[{"date":7,"level":40.0,"onPower":false}]})",
       {{DeviceKind::watch, {{7, 40, false}}}}},
      {"point without onPower", R"({"ipad":[{"date":1,"level":40,"onPower":true}],"mac":[{"date":2,"level":3}]})", {}},
      {"level not whole", R"({"mac":[{"date":2,"level":3.5,"onPower":true}]})", {}},
      {"null date", R"({"mac":[{"date":null,"level":3,"onPower":true}]})", {}},
      {"bad point under an unknown key", R"({"mac":[],"toaster":[{"date":1}]})", {}},
      {"not a list", R"({"mac":{}})", {}},
      {"not an object", R"([])", {}},
      {"not JSON", "{\"mac\":[", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file().string() + ".damaged");
    writeTextFile(file(), c.text);
    ScopedLogCapture capture;
    BatteryHistory history(loop_, file(), sync_);
    EXPECT_EQ(history.points(), c.expected);
    const bool rejected = c.expected.empty();
    EXPECT_EQ(capture.sink().messages("BatteryHistory").size(), rejected ? 1u : 0u);
    EXPECT_EQ(readFile(file().string() + ".damaged"), rejected ? std::optional(c.text) : std::nullopt);
  }
}

TEST_F(BatteryHistoryTest, MissingFileStartsEmptyAndTheFirstRecordCreatesItsFolder) {
  BatteryHistory history(loop_, file(), sync_);
  EXPECT_TRUE(history.points().empty());
  history.record(reading(10, ChargeState::onBattery, kStart), DeviceKind::iPad);
  EXPECT_EQ(fileText(), R"({"ipad":[{"date":800000000,"level":10,"onPower":false}]})");
}

TEST_F(BatteryHistoryTest, FailedSaveIsLoggedAndKeepsThePoint) {
  // A regular file where the folder should be.
  writeTextFile(home_.dataHome() / "app.test", "x");
  ScopedLogCapture capture;
  BatteryHistory history(loop_, file(), sync_);
  history.record(reading(10, ChargeState::onBattery, kStart), DeviceKind::iPad);
  EXPECT_EQ(history.points().at(DeviceKind::iPad), (std::vector<HistoryPoint>{{kStart, 10, false}}));
  const auto records = capture.sink().records();
  ASSERT_EQ(records.size(), 2u);
  // The stored point is told, then the failed save with its cause.
  EXPECT_EQ(records[0].message, "Stored a reading of the Tablet: 10%, on battery");
  EXPECT_EQ(records[0].level, LogLevel::info);
  EXPECT_EQ(records[1].category, "BatteryHistory");
  EXPECT_EQ(records[1].level, LogLevel::error);
  EXPECT_TRUE(records[1].message.starts_with("Couldn't save the history: ")) << records[1].message;
  EXPECT_GT(records[1].message.size(), std::string("Couldn't save the history: ").size());
}

TEST_F(BatteryHistoryTest, ObserversHearOfRecordedPointsOnly) {
  BatteryHistory history(loop_, std::nullopt, sync_);
  int calls = 0;
  std::size_t seen = 0;
  const auto id = history.addObserver([&] {
    ++calls;
    seen = history.points().at(DeviceKind::mac).size();
  });
  history.record(reading(50, ChargeState::onBattery, kStart), DeviceKind::mac);
  history.record(reading(50, ChargeState::onBattery, kStart + 10), DeviceKind::mac);  // ignored
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 1u);
  history.removeObserver(id);
  history.record(reading(49, ChargeState::onBattery, kStart + 20), DeviceKind::mac);
  EXPECT_EQ(calls, 1);
}

TEST_F(BatteryHistoryTest, ReadsASeriesByKeyFromADate) {
  BatteryHistory history(loop_, std::nullopt, sync_);
  for (int i = 0; i < 4; ++i) {
    history.record(reading(90 - i, ChargeState::onBattery, kStart + i * 600), DeviceKind::iPhone);
  }
  history.record(reading(50, ChargeState::charging, kStart), DeviceKind::mac);
  EXPECT_EQ(history.keys(), (std::vector{HistoryKey::of(DeviceKind::iPhone), HistoryKey::of(DeviceKind::mac)}));
  EXPECT_EQ(history.pointsOf(HistoryKey::of(DeviceKind::iPhone)).size(), 4u);
  // From a point's own date on, and between two.
  EXPECT_EQ(history.pointsOf(HistoryKey::of(DeviceKind::iPhone), kStart + 1200),
            (std::vector<HistoryPoint>{{kStart + 1200, 88, false}, {kStart + 1800, 87, false}}));
  EXPECT_EQ(history.pointsOf(HistoryKey::of(DeviceKind::iPhone), kStart + 1201).size(), 1u);
  EXPECT_TRUE(history.pointsOf(HistoryKey::of(DeviceKind::iPhone), kStart + 1801).empty());
  // No series, or a key of another source.
  EXPECT_TRUE(history.pointsOf(HistoryKey::of(DeviceKind::watch)).empty());
  EXPECT_TRUE(history.pointsOf(HistoryKey::ofAccessory("iphone")).empty());
  EXPECT_EQ(HistoryKey::ofAccessory("iphone").deviceKind(), std::nullopt);
}

TEST_F(BatteryHistoryTest, PeekingReadsTheFileWithoutTouchingIt) {
  EXPECT_EQ(BatteryHistory::peekFile(file()), std::nullopt);
  writeTextFile(file(), R"({"ipad":[{"date":1.5,"level":40,"onPower":true}],"toaster":[]})");
  EXPECT_EQ(BatteryHistory::peekFile(file()), (HistoryPoints{{DeviceKind::iPad, {{1.5, 40, true}}}}));
  const std::string damaged = R"({"mac":[{"date":2,"level":3}]})";
  writeTextFile(file(), damaged);
  ScopedLogCapture capture;
  EXPECT_EQ(BatteryHistory::peekFile(file()), std::nullopt);
  EXPECT_TRUE(capture.sink().messages("BatteryHistory").empty());
  EXPECT_EQ(readFile(file()), damaged);
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".damaged"));
}

}  // namespace
}  // namespace voltaro

namespace voltaro {
namespace {

TEST_F(BatteryHistoryTest, DesktopDevicesKeepNamedSeriesInTheSameFileAcrossARestart) {
  {
    BatteryHistory history(loop_, file(), sync_);
    history.record(reading(64, ChargeState::onBattery, kStart), "kdeconnect:a1");
    history.record(reading(63, ChargeState::onBattery, kStart + 60), "kdeconnect:a1");
    history.record(reading(63, ChargeState::onBattery, kStart + 120), "kdeconnect:a1");  // unchanged within 15 min
    history.record(reading(80, ChargeState::charging, kStart), "upower:\"odd\" id");
    history.record(reading(50, ChargeState::onBattery, kStart), "iphone");  // not a desktop id: no series
    history.record(reading(70, ChargeState::onBattery, kStart), DeviceKind::mac);
    EXPECT_EQ(history.namedPoints().size(), 2u);
  }
  BatteryHistory reloaded(loop_, file(), sync_);
  EXPECT_EQ(reloaded.namedPoints().at("kdeconnect:a1"),
            (std::vector<HistoryPoint>{{kStart, 64, false}, {kStart + 60, 63, false}}));
  EXPECT_EQ(reloaded.namedPoints().at("upower:\"odd\" id"), (std::vector<HistoryPoint>{{kStart, 80, true}}));
  EXPECT_EQ(reloaded.points().at(DeviceKind::mac).size(), 1u);
  EXPECT_FALSE(reloaded.points().contains(DeviceKind::iPhone));
}

}  // namespace
}  // namespace voltaro
