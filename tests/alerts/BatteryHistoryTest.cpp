/*
 * Records battery readings into a history and checks both the points in memory and the file behind
 * them, which holds one JSON object per line. Recording appends a line, while opening a history
 * reads the file back, prunes it and writes it again in compact form. The tests play a restart by
 * opening another history on the same path, so the order of records, clock steps and reopenings
 * matters. Time comes from a virtual loop, which lets days pass at once. Older whole-file JSON,
 * torn or damaged files, failed saves, observers and series under string ids are covered as well.
 */
#include "alerts/BatteryHistory.h"
#include "alerts/HistoryFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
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

// Both the loop's starting time and the base for reading dates. The expected file texts spell it
// out as 800000000, so changing it breaks them.
constexpr AbsoluteTime kStart = 800000000;
constexpr double kDay = 86400;

BatteryReading reading(std::int64_t level, ChargeState state, AbsoluteTime at) { return {level, state, at}; }

// Members are built in declaration order: the loop has to come before the disk sync that is
// constructed with it, and is destroyed after it.
class BatteryHistoryTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return home_.dataHome() / "app.test" / "BatteryHistory.jsonl"; }
  // Where the history was kept before it was append-only.
  std::filesystem::path legacyFile() const { return home_.dataHome() / "app.test" / "BatteryHistory.json"; }
  // A missing file yields a marker text, so a comparison fails readably instead of dereferencing
  // an empty optional.
  std::string fileText() const { return readFile(file()).value_or("<missing>"); }
  // Acts as a restart, not as a plain read: opening the history can migrate, compact or set aside
  // the file. The points are returned by value because the history is a temporary.
  HistoryPoints reloaded() { return BatteryHistory(loop_, file(), sync_).points(); }

  TempHome home_;
  ManualLoop loop_{kStart};
  BackgroundDiskSync sync_{loop_};
};

TEST_F(BatteryHistoryTest, StandardFileIsInTheDataFolderUnderTheBundleIdentifier) {
  AppInfo info;
  info.bundleIdentifier = "app.test";
  EXPECT_EQ(BatteryHistory::standardFile(info), home_.dataHome() / "app.test" / "BatteryHistory.jsonl");
  // Without a bundle identifier the folder name falls back to "Voltaro".
  info.bundleIdentifier.reset();
  EXPECT_EQ(BatteryHistory::standardFile(info), home_.dataHome() / "Voltaro" / "BatteryHistory.jsonl");

  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // With neither variable set there is no data folder to build on, so the result is no path at all
  // instead of a relative one.
  EXPECT_EQ(BatteryHistory::standardFile(info), std::nullopt);
}

TEST_F(BatteryHistoryTest, RecordKeepsChangesAndSpacesOutUnchangedReadings) {
  using S = ChargeState;
  struct Case {
    const char* name;
    std::vector<std::optional<BatteryReading>> readings;
    std::vector<HistoryPoint> expected;
  };
  // A reading is kept when its date is later than the last point's and either the level or the
  // power state changed or at least 900 seconds have passed. So 50 repeated after 600 seconds is
  // dropped and after 900 is kept, while 49 one second later is kept at once. An equal or earlier
  // date loses even with a new level. The power state is reduced to a flag, true for charging,
  // plugged in and full.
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
    // No file is given, so these cases look at the points in memory alone, and a new history for
    // each keeps them independent.
    BatteryHistory history(loop_, std::nullopt, sync_);
    for (const auto& r : c.readings) history.record(r, DeviceKind::iPhone);
    const auto it = history.points().find(DeviceKind::iPhone);
    // A kind without points may have no entry, so that counts as an empty list and end() is never
    // dereferenced.
    EXPECT_EQ(it == history.points().end() ? std::vector<HistoryPoint>{} : it->second, c.expected);
  }
}

TEST_F(BatteryHistoryTest, EachRecordAppendsOneLineAndTheNextStartCompactsThem) {
  BatteryHistory history(loop_, file(), sync_);
  // The half second shows that a reading's date keeps its fraction, and that "recordedAt" is taken
  // from the loop's clock and not from the reading.
  history.record(reading(80, ChargeState::charging, kStart + 0.5), DeviceKind::mac);
  EXPECT_EQ(fileText(), R"({"device":"mac","date":800000000.5,"level":80,"onPower":true,"recordedAt":800000000})"
                        "\n");
  // The next two lines therefore both carry 800000060 as recording time, although the first of
  // them has a reading dated 60 seconds earlier.
  loop_.advance(60);
  history.record(reading(50, ChargeState::onBattery, kStart), DeviceKind::iPhone);
  history.record(reading(49, ChargeState::onBattery, kStart + 60), DeviceKind::iPhone);
  EXPECT_EQ(fileText(), R"({"device":"mac","date":800000000.5,"level":80,"onPower":true,"recordedAt":800000000})"
                        "\n"
                        R"({"device":"iphone","date":800000000,"level":50,"onPower":false,"recordedAt":800000060})"
                        "\n"
                        R"({"device":"iphone","date":800000060,"level":49,"onPower":false,"recordedAt":800000060})"
                        "\n");

  // The comparison comes first because this call also rewrites the file, which the next check then
  // looks at.
  EXPECT_EQ(reloaded(), history.points());
  // Compacted in listing order of the kinds, without the recording times.
  EXPECT_EQ(fileText(), R"({"device":"iphone","date":800000000,"level":50,"onPower":false})"
                        "\n"
                        R"({"device":"iphone","date":800000060,"level":49,"onPower":false})"
                        "\n"
                        R"({"device":"mac","date":800000000.5,"level":80,"onPower":true})"
                        "\n");
  // This time the compact form is what gets read, and it has to give the same points without any
  // recording times.
  EXPECT_EQ(reloaded(), history.points());
}

// An inode changes only when a whole file is renamed into place.
ino_t inodeOf(const std::filesystem::path& file) {
  struct stat info {};
  // Zero means that the file couldn't be examined, as when it doesn't exist.
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(BatteryHistoryTest, RecordsAppendAndTheFileIsRewrittenOnlyOnceADay) {
  BatteryHistory history(loop_, file(), sync_);
  history.record(reading(50, ChargeState::onBattery, loop_.now()), DeviceKind::iPhone);
  // Taken after the first record, since the file doesn't exist before it.
  const ino_t first = inodeOf(file());
  std::string before = fileText();
  int level = 50;
  // Twice an hour: every record until the day is over only appends.
  for (int half = 1; half < 48; ++half) {
    // The loop makes 47 passes, so the last record here falls 23.5 hours after the history was
    // opened.
    loop_.advance(1800);
    // The level drops by one each time and jumps from 10 back to 90, so it stays a valid
    // percentage and differs from the level before.
    history.record(reading(--level < 10 ? level = 90 : level, ChargeState::onBattery, loop_.now()),
                   DeviceKind::iPhone);
    const std::string after = fileText();
    // The earlier text must still be there unchanged at the front. An assertion that stops the
    // test is needed because the next line cuts the new text at the old length.
    ASSERT_TRUE(after.starts_with(before)) << "record " << half;
    // The first newline in the added text has to be its last character, so a record can't bring a
    // second line with it.
    ASSERT_EQ(after.size() - before.size(), after.substr(before.size()).find('\n') + 1) << "one line";
    before = after;
  }
  EXPECT_EQ(inodeOf(file()), first);
  // The 48th half hour completes 86400 seconds since the history was opened, which makes the next
  // record rewrite the file.
  loop_.advance(1800);
  history.record(reading(--level, ChargeState::onBattery, loop_.now()), DeviceKind::iPhone);
  EXPECT_NE(inodeOf(file()), first) << "a day after the start the record compacts";
  // The encoder is given no recording times, so equality also shows that they are gone from the
  // rewritten lines.
  EXPECT_EQ(fileText(), encodeHistoryLines(history.points()));
  // One record before the loop, 47 in it and one after it.
  EXPECT_EQ(history.points().at(DeviceKind::iPhone).size(), 49u);
}

TEST_F(BatteryHistoryTest, ATornLastRecordIsDroppedWithALineAndTheRestKept) {
  // Two complete lines with their newlines, to which each case adds its tail.
  const std::string whole = encodeHistoryLines({{DeviceKind::iPhone, {{kStart, 50, false}, {kStart + 60, 49, false}}}});
  struct Case {
    const char* name;
    std::string tail;
    std::size_t points;
    bool logged;
  };
  // What follows the last newline may be a record whose writing was interrupted. If it still
  // parses as a full record it is kept, which gives the third point; otherwise it alone is
  // dropped. The zeros are built with an explicit length because a plain C string would end at the
  // first one.
  const Case cases[] = {
      {"cut inside a record", R"({"device":"iphone","date":8000001)", 2, true},
      {"zeros after a power cut", std::string(16, '\0'), 2, true},
      {"only the newline missing", R"({"device":"iphone","date":800000120,"level":48,"onPower":false})", 3, false},
      {"nothing torn", "", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTextFile(file(), whole + c.tail);
    // Has to exist before the history is opened, since the dropped record is logged while loading.
    ScopedLogCapture capture;
    BatteryHistory history(loop_, file(), sync_);
    EXPECT_EQ(history.points().at(DeviceKind::iPhone).size(), c.points);
    const auto messages = capture.sink().messages("BatteryHistory");
    EXPECT_EQ(messages.size(), c.logged ? 1u : 0u);
    // The emptiness check keeps a failed count above from turning into an out-of-range access.
    if (c.logged && !messages.empty()) {
      EXPECT_EQ(messages[0], "Dropped the last record of " + file().string() + ": it was written only in part");
    }
    EXPECT_EQ(fileText(), encodeHistoryLines(history.points())) << "compacted without the torn piece";
    // A torn end is expected after an interruption, so the file isn't set aside as a damaged one
    // would be.
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".damaged"));
    // The next record appends after a whole line.
    history.record(reading(20, ChargeState::onBattery, kStart + 600), DeviceKind::iPhone);
    // If the new record had been joined to leftover bytes, reading it back would lose it.
    EXPECT_EQ(reloaded(), history.points());
  }
}

TEST_F(BatteryHistoryTest, TheFileBeforeIsReadOnceAndReplaced) {
  // The older form is a single object with a list per device. "toaster" is no known device, so its
  // entry is missing from the expected points.
  const std::string legacy = R"({"mac":[{"date":800000000,"level":50,"onPower":false}],"toaster":[],)"
                             R"("iphone":[{"date":800000010,"level":40,"onPower":true}]})";
  const HistoryPoints expected = {{DeviceKind::iPhone, {{kStart + 10, 40, true}}},
                                  {DeviceKind::mac, {{kStart, 50, false}}}};
  writeTextFile(legacyFile(), legacy);
  // Has to run before the reload, which removes the older file.
  EXPECT_EQ(BatteryHistory::peek(file()), expected) << "a reader sees it before the migration";
  EXPECT_EQ(reloaded(), expected);
  EXPECT_FALSE(std::filesystem::exists(legacyFile()));
  EXPECT_EQ(fileText(), encodeHistoryLines(expected));
  EXPECT_EQ(BatteryHistory::peek(file()), expected);

  // Stopped after the new file was written but before the old one went:
  // the newer file wins, and the old one goes now.
  writeTextFile(legacyFile(), R"({"mac":[]})");
  // The older file has only just been written and would otherwise carry the later time. Setting it
  // five seconds behind makes the append-only file the newer one. Its empty list would show up as
  // lost points if it were read after all.
  std::filesystem::last_write_time(legacyFile(), std::filesystem::last_write_time(file()) - std::chrono::seconds(5));
  EXPECT_EQ(reloaded(), expected);
  EXPECT_FALSE(std::filesystem::exists(legacyFile()));
}

TEST_F(BatteryHistoryTest, PrunesOnlyTheRecordingDeviceToFourteenDays) {
  BatteryHistory history(loop_, file(), sync_);
  // The only point of this device. It ends up 15 days old but is never followed by another watch
  // reading.
  history.record(reading(90, ChargeState::onBattery, kStart), DeviceKind::watch);
  // One point an hour for 15 days.
  for (int hour = 0; hour <= 15 * 24; ++hour) {
    // Readings an hour apart are past the 15-minute spacing, so all 361 of them, from hour 0 to
    // hour 360, are recorded.
    history.record(reading(hour % 2 == 0 ? 50 : 51, ChargeState::onBattery, loop_.now()), DeviceKind::iPhone);
    // After the last pass the clock stands an hour beyond the last record. The reload at the end
    // still has to match, so pruning on reading back can't count from the current time: that would
    // drop one more point.
    loop_.advance(3600);
  }
  const auto& phone = history.points().at(DeviceKind::iPhone);
  const AbsoluteTime lastRecording = kStart + 15 * 24 * 3600;
  EXPECT_EQ(phone.back().date, lastRecording);
  // Pruning keeps points from the last 14 days, counted back from the latest recording.
  EXPECT_EQ(phone.front().date, lastRecording - 14 * kDay);  // exactly at the cutoff stays
  // 14 days of 24 hourly points, plus one because both ends of the span are kept.
  EXPECT_EQ(phone.size(), 14u * 24u + 1u);
  // The watch stopped reporting: its old point stays.
  EXPECT_EQ(history.points().at(DeviceKind::watch), (std::vector<HistoryPoint>{{kStart, 90, false}}));
  // The appended records prune again when they are read back.
  EXPECT_EQ(reloaded(), history.points());
}

TEST_F(BatteryHistoryTest, PruningAnOutOfOrderFileKeepsTheFileInStep) {
  // Written by hand: an old point in the middle, a recent one first.
  writeTextFile(legacyFile(), R"({"mac":[{"date":800000000,"level":50,"onPower":false},)"
                        R"({"date":700000000,"level":60,"onPower":false},)"
                        R"({"date":800000100,"level":40,"onPower":true}]})");
  // Loading keeps the points in file order, neither sorting them nor dropping the one dated
  // 700000000.
  BatteryHistory history(loop_, file(), sync_);
  // The cutoff now lies 50 seconds before kStart, so the first point is still within the 14 days.
  loop_.advance(14 * kDay - 50);
  // This makes four points: the three loaded ones and the new one, with the very old one still in
  // the middle.
  history.record(reading(41, ChargeState::charging, loop_.now()), DeviceKind::mac);
  // The first point is not old yet, so nothing is scanned.
  EXPECT_EQ(history.points().at(DeviceKind::mac).size(), 4u);
  // The cutoff moves to 50 seconds after kStart. The first point is now too old, which sets off a
  // scan of the whole list, and that finds the old one in the middle too.
  loop_.advance(100);
  history.record(reading(42, ChargeState::charging, loop_.now()), DeviceKind::mac);
  EXPECT_EQ(history.points().at(DeviceKind::mac),
            (std::vector<HistoryPoint>{{kStart + 100, 40, true},
                                       {kStart + 14 * kDay - 50, 41, true},
                                       {kStart + 14 * kDay + 50, 42, true}}));
  // Reading back has to drop the same points, or the file and the memory would drift apart.
  EXPECT_EQ(reloaded(), history.points());
}

TEST_F(BatteryHistoryTest, LoadingDropsUnknownKeysAndSetsAsideFilesWithIncompletePoints) {
  struct Case {
    const char* name;
    bool legacy;  // written in the form before the history was append-only
    std::string text;
    HistoryPoints expected;
  };
  // One incomplete point refuses the whole file, even when other devices in it are fine or the
  // point sits under an unknown key. An unknown device with well-formed data is merely skipped. In
  // the line form a final record that ends in a newline counts as written whole, so a fault in it
  // is damage and not a torn end.
  const Case cases[] = {
      {"extra key", true, R"({"ipad":[{"date":1.5,"level":40,"onPower":true}],"toaster":[]})",
       {{DeviceKind::iPad, {{1.5, 40, true}}}}},
      {"integral level written as a fraction", true, R"({"watch":[{"date":7,"level":40.0,"onPower":false}]})",
       {{DeviceKind::watch, {{7, 40, false}}}}},
      {"point without onPower", true,
       R"({"ipad":[{"date":1,"level":40,"onPower":true}],"mac":[{"date":2,"level":3}]})", {}},
      {"level not whole", true, R"({"mac":[{"date":2,"level":3.5,"onPower":true}]})", {}},
      {"null date", true, R"({"mac":[{"date":null,"level":3,"onPower":true}]})", {}},
      {"bad point under an unknown key", true, R"({"mac":[],"toaster":[{"date":1}]})", {}},
      {"not a list", true, R"({"mac":{}})", {}},
      {"not an object", true, R"([])", {}},
      {"not JSON", true, "{\"mac\":[", {}},
      {"record of another device", false,
       "{\"device\":\"toaster\",\"date\":1,\"level\":2,\"onPower\":true}\n"
       "{\"device\":\"ipad\",\"date\":1.5,\"level\":40,\"onPower\":true}\n",
       {{DeviceKind::iPad, {{1.5, 40, true}}}}},
      {"record without onPower", false, "{\"device\":\"ipad\",\"date\":1,\"level\":40}\n", {}},
      {"recording time not a number", false,
       "{\"device\":\"ipad\",\"date\":1,\"level\":40,\"onPower\":true,\"recordedAt\":\"now\"}\n", {}},
      {"a bad line before the last", false,
       "{\"device\":\"ipad\",\"date\":1,\"level\":40,\"onPower\":true}\nx\n"
       "{\"device\":\"ipad\",\"date\":2,\"level\":39,\"onPower\":true}\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = c.legacy ? legacyFile() : file();
    // An accepted case leaves a compacted file behind, which would compete with the older form
    // written by the next case.
    std::filesystem::remove(file());
    // Left in place, the copy from an earlier refused case would be taken for this one's.
    std::filesystem::remove(written.string() + ".damaged");
    writeTextFile(written, c.text);
    ScopedLogCapture capture;
    BatteryHistory history(loop_, file(), sync_);
    EXPECT_EQ(history.points(), c.expected);
    // An empty expectation doubles as the mark of a refused file, so an accepted case in the table
    // needs at least one point.
    const bool rejected = c.expected.empty();
    EXPECT_EQ(capture.sink().messages("BatteryHistory").size(), rejected ? 1u : 0u);
    // The refused text is kept under the new name unchanged; for an accepted file no such copy may
    // exist.
    EXPECT_EQ(readFile(written.string() + ".damaged"), rejected ? std::optional(c.text) : std::nullopt);
  }
}

TEST_F(BatteryHistoryTest, MissingFileStartsEmptyAndTheFirstRecordCreatesItsFolder) {
  BatteryHistory history(loop_, file(), sync_);
  EXPECT_TRUE(history.points().empty());
  history.record(reading(10, ChargeState::onBattery, kStart), DeviceKind::iPad);
  // Reading this text back also shows that the missing folder was created on the way.
  EXPECT_EQ(fileText(), R"({"device":"ipad","date":800000000,"level":10,"onPower":false,"recordedAt":800000000})"
                        "\n");
}

TEST_F(BatteryHistoryTest, FailedSaveIsLoggedAndKeepsThePoint) {
  // A regular file where the folder should be.
  writeTextFile(home_.dataHome() / "app.test", "x");
  ScopedLogCapture capture;
  BatteryHistory history(loop_, file(), sync_);
  // The save needs a folder where a regular file already has the name, so it fails, and record()
  // returns normally all the same.
  history.record(reading(10, ChargeState::onBattery, kStart), DeviceKind::iPad);
  // The point stays in memory although it never reached the disk.
  EXPECT_EQ(history.points().at(DeviceKind::iPad), (std::vector<HistoryPoint>{{kStart, 10, false}}));
  const auto records = capture.sink().records();
  // Stops the test on a wrong count because the checks below index both entries. Two entries also
  // mean that opening the history logged nothing.
  ASSERT_EQ(records.size(), 2u);
  // The stored point is told (at debug level: the report's own line says
  // what came in), then the failed save with its cause.
  EXPECT_EQ(records[0].message, "Stored a reading of the Tablet: 10%, on battery");
  EXPECT_EQ(records[0].level, LogLevel::debug);
  EXPECT_EQ(records[1].category, "BatteryHistory");
  EXPECT_EQ(records[1].level, LogLevel::error);
  EXPECT_TRUE(records[1].message.starts_with("Couldn't save the history: ")) << records[1].message;
  // Some cause has to follow the fixed prefix. Its wording isn't compared.
  EXPECT_GT(records[1].message.size(), std::string("Couldn't save the history: ").size());
}

TEST_F(BatteryHistoryTest, ObserversHearOfRecordedPointsOnly) {
  BatteryHistory history(loop_, std::nullopt, sync_);
  int calls = 0;
  std::size_t seen = 0;
  // The callback reads the history itself, so a count of 1 shows that the point is stored before
  // observers are told.
  const auto id = history.addObserver([&] {
    ++calls;
    seen = history.points().at(DeviceKind::mac).size();
  });
  history.record(reading(50, ChargeState::onBattery, kStart), DeviceKind::mac);
  history.record(reading(50, ChargeState::onBattery, kStart + 10), DeviceKind::mac);  // ignored
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, 1u);
  // The reading after this has a new level and is stored, so an observer still registered would
  // raise the count to 2.
  history.removeObserver(id);
  history.record(reading(49, ChargeState::onBattery, kStart + 20), DeviceKind::mac);
  EXPECT_EQ(calls, 1);
}

TEST_F(BatteryHistoryTest, ReadsASeriesByKeyFromADate) {
  BatteryHistory history(loop_, std::nullopt, sync_);
  for (int i = 0; i < 4; ++i) {
    // Gives 90, 89, 88 and 87 at 0, 600, 1200 and 1800 seconds, each kept because the level
    // changed.
    history.record(reading(90 - i, ChargeState::onBattery, kStart + i * 600), DeviceKind::iPhone);
  }
  history.record(reading(50, ChargeState::charging, kStart), DeviceKind::mac);
  // Keys follow the listing order of the kinds, with the phone before the computer.
  EXPECT_EQ(history.keys(), (std::vector{HistoryKey::of(DeviceKind::iPhone), HistoryKey::of(DeviceKind::mac)}));
  EXPECT_EQ(history.pointsOf(HistoryKey::of(DeviceKind::iPhone)).size(), 4u);
  // From a point's own date on, and between two.
  EXPECT_EQ(history.pointsOf(HistoryKey::of(DeviceKind::iPhone), kStart + 1200),
            (std::vector<HistoryPoint>{{kStart + 1200, 88, false}, {kStart + 1800, 87, false}}));
  // One second past the third point leaves just the fourth, and one second past the fourth leaves
  // none.
  EXPECT_EQ(history.pointsOf(HistoryKey::of(DeviceKind::iPhone), kStart + 1201).size(), 1u);
  EXPECT_TRUE(history.pointsOf(HistoryKey::of(DeviceKind::iPhone), kStart + 1801).empty());
  // No series, or a key of another source.
  EXPECT_TRUE(history.pointsOf(HistoryKey::of(DeviceKind::watch)).empty());
  // An accessory with the id "iphone" has a key of its own, so it doesn't reach the phone's series
  // and maps to no device kind.
  EXPECT_TRUE(history.pointsOf(HistoryKey::ofAccessory("iphone")).empty());
  EXPECT_EQ(HistoryKey::ofAccessory("iphone").deviceKind(), std::nullopt);
}

TEST_F(BatteryHistoryTest, PeekingReadsTheFileWithoutTouchingIt) {
  // A missing file reads as an empty history, not as an error.
  EXPECT_EQ(BatteryHistory::peek(file()), HistoryPoints{});
  writeTextFile(file(), "{\"device\":\"ipad\",\"date\":1.5,\"level\":40,\"onPower\":true}\n"
                        "{\"device\":\"toaster\",\"date\":2,\"level\":3,\"onPower\":false}\n");
  EXPECT_EQ(BatteryHistory::peek(file()), (HistoryPoints{{DeviceKind::iPad, {{1.5, 40, true}}}}));
  const std::string damaged = "{\"device\":\"mac\",\"date\":2,\"level\":3}\n";
  writeTextFile(file(), damaged);
  ScopedLogCapture capture;
  // Opening a history on this text would log a line and set the file aside. Peeking gives empty
  // points and does neither, so the file keeps its bytes.
  EXPECT_EQ(BatteryHistory::peek(file()), HistoryPoints{});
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
    // The inner scope ends this history before the next one opens the same file.
    BatteryHistory history(loop_, file(), sync_);
    history.record(reading(64, ChargeState::onBattery, kStart), "kdeconnect:a1");
    history.record(reading(63, ChargeState::onBattery, kStart + 60), "kdeconnect:a1");
    history.record(reading(63, ChargeState::onBattery, kStart + 120), "kdeconnect:a1");  // unchanged within 15 min
    // The quotes check that ids are escaped when written and restored when read.
    history.record(reading(80, ChargeState::charging, kStart), "upower:\"odd\" id");
    history.record(reading(50, ChargeState::onBattery, kStart), "iphone");  // not a desktop id: no series
    history.record(reading(70, ChargeState::onBattery, kStart), DeviceKind::mac);
    EXPECT_EQ(history.namedPoints().size(), 2u);
  }
  // From here on the name hides the fixture's reloaded(), because this test also needs the named
  // series.
  BatteryHistory reloaded(loop_, file(), sync_);
  EXPECT_EQ(reloaded.namedPoints().at("kdeconnect:a1"),
            (std::vector<HistoryPoint>{{kStart, 64, false}, {kStart + 60, 63, false}}));
  EXPECT_EQ(reloaded.namedPoints().at("upower:\"odd\" id"), (std::vector<HistoryPoint>{{kStart, 80, true}}));
  EXPECT_EQ(reloaded.points().at(DeviceKind::mac).size(), 1u);
  // Device kinds and named series share the "device" field, so a stored string id "iphone" would
  // have come back as the phone's own series.
  EXPECT_FALSE(reloaded.points().contains(DeviceKind::iPhone));
}

TEST(HistoryLinesTest, ASeriesPrunedToNothingIsNoSeriesAndNamedSeriesComeBackTheSame) {
  // The first record was appended 23 days after its reading: pruned at once.
  const std::string text =
      "{\"device\":\"iphone\",\"date\":1,\"level\":80,\"onPower\":true,\"recordedAt\":2000000}\n"
      "{\"device\":\"kdeconnect:a\\\"b\",\"date\":5,\"level\":3,\"onPower\":false}\n";
  // The age at recording, 2000000 - 1 seconds, exceeds 14 * 86400 = 1209600, so the phone's only
  // point goes. The second line has no recording time and its point stays.
  const auto decoded = decodeHistoryLines(text);
  ASSERT_TRUE(decoded);
  // The phone must have no entry at all, not an entry with an empty list.
  EXPECT_TRUE(decoded->points.empty());
  EXPECT_EQ(decoded->named, (NamedHistoryPoints{{"kdeconnect:a\"b", {{5, 3, false}}}}));
  // A second pass through the encoder checks that the emptied series isn't revived and that the
  // quote in the id survives.
  const auto again = decodeHistoryLines(encodeHistoryLines(decoded->points, decoded->named));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->points, decoded->points);
  EXPECT_EQ(again->named, decoded->named);
}

}  // namespace
}  // namespace voltaro
