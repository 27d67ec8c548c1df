/*
 * Covers saving and loading of the settings and the snapshot as JSON files in a folder shared by
 * the app group. The group identifier from AppInfo names that folder inside the data folder, and
 * without a usable one, loads give defaults and saves fail. Loading does not report errors to its
 * caller: a missing file quietly becomes defaults, while a damaged one is also logged and kept
 * under another name. Saving returns a Status, and a failed save must leave the earlier file as it
 * was.
 */
#include "model/GroupStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Files.h"
#include "base/StoredDocument.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

// The test framework builds a new fixture for each test, so each one starts with its own temporary
// home and no stored files. container() works out the path on its own, to be compared with
// groupContainer.
class GroupStoreTest : public ::testing::Test {
 protected:
  AppInfo info_{"app.test", "1.0", "group.test"};
  testing::TempHome home_;
  std::filesystem::path container() const { return home_.dataHome() / "group.test"; }
};

MacSnapshot sampleSnapshot() {
  MacSnapshot snapshot;
  DeviceReport phone;
  phone.reading = BatteryReading{80, ChargeState::onBattery, 1000};
  snapshot.reports[DeviceKind::iPhone] = phone;
  return snapshot;
}

TEST_F(GroupStoreTest, ContainerIsTheGroupFolderInTheDataFolder) {
  EXPECT_EQ(groupContainer(info_), container());
  struct Case {
    const char* name;
    std::optional<std::string> identifier;
  };
  // The identifier must be one plain folder name. An empty one or "." would give the data folder
  // itself, ".." and "a/../../b" lead out of it, and joining an absolute path would replace the
  // data folder altogether.
  const Case unusable[] = {
      {"missing", std::nullopt}, {"empty", ""}, {"parent", ".."}, {"dot", "."},
      {"absolute", "/etc"},      {"nested", "a/../../b"},
  };
  for (const auto& c : unusable) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(groupContainer(AppInfo{"app.test", "1.0", c.identifier}), std::nullopt);
  }
}

TEST_F(GroupStoreTest, SavesCompactDocumentsAndLoadsThemBack) {
  AppSettings settings;
  settings.hiddenDevices = {DeviceKind::watch};
  settings.notifiesWhenLow = false;
  ASSERT_TRUE(saveToGroup(settings, kSettingsFileName, info_).ok()) << "creates the container";
  ASSERT_TRUE(saveToGroup(sampleSnapshot(), kSnapshotFileName, info_).ok());

  EXPECT_EQ(readFile(container() / "Settings.json"),
            R"({"hiddenDevices":["watch"],"showsAccessories":true,"hiddenAccessories":{},)"
            R"("notifiesWhenLow":false,"notifiesWhenFull":true})");
  // The reports are written as a flat array in which keys and values alternate, not as a JSON
  // object keyed by device.
  EXPECT_EQ(readFile(container() / "Snapshot.json"),
            R"({"reports":["iphone",{"device":"iphone","reading":{"level":80,"state":1,"updatedAt":1000}}]})");
  EXPECT_EQ(loadSettings(info_), settings);
  EXPECT_EQ(loadSnapshot(info_), sampleSnapshot());
}

TEST_F(GroupStoreTest, MissingOrUnreadableFilesLoadAsDefaultsAndDamagedOnesAreSetAside) {
  // The capture has to exist before the first load, since both the silence and the later messages
  // are checked on it.
  ScopedLogCapture capture;
  EXPECT_EQ(loadSettings(info_), AppSettings{});
  EXPECT_EQ(loadSnapshot(info_), MacSnapshot{});
  EXPECT_TRUE(capture.sink().records().empty()) << "a missing file is no damage";

  // Two kinds of damage: text that breaks off inside a string, and valid JSON that names an
  // unknown device. Both must end in defaults, with the original bytes kept in the .damaged file.
  const std::string halfWritten = R"({"reports":["iphone",{"device":"iph)";
  const std::string foreign = R"({"hiddenDevices":["ipod"],"showsAccessories":false})";
  testing::writeTextFile(container() / "Snapshot.json", halfWritten);
  testing::writeTextFile(container() / "Settings.json", foreign);
  EXPECT_EQ(loadSnapshot(info_), MacSnapshot{});
  EXPECT_EQ(loadSettings(info_), AppSettings{}) << "not a partial record";
  EXPECT_EQ(readFile(container() / "Snapshot.json.damaged"), halfWritten);
  EXPECT_EQ(readFile(container() / "Settings.json.damaged"), foreign);
  // The messages are compared in full and in order, so the snapshot has to be loaded before the
  // settings above.
  EXPECT_EQ(capture.sink().messages("GroupStore"),
            (std::vector<std::string>{
                "Couldn't read " + (container() / "Snapshot.json").string() + ": " +
                    std::string(kNotInTheCorrectFormat),
                "Couldn't read " + (container() / "Settings.json").string() + ": " +
                    std::string(kNotInTheCorrectFormat),
            }));
}

TEST_F(GroupStoreTest, WithoutAGroupEverythingRunsOnDefaultsAndSavesFail) {
  // A snapshot is stored under the real group first. The default result below then shows that a
  // load without a group does not find it.
  ASSERT_TRUE(saveToGroup(sampleSnapshot(), kSnapshotFileName, info_).ok());
  const AppInfo noGroup{"app.test", "1.0", std::nullopt};
  EXPECT_EQ(loadSnapshot(noGroup), MacSnapshot{});
  const Status status = saveToGroup(AppSettings{}, kSettingsFileName, noGroup);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.description(), "No such file or directory");
  EXPECT_FALSE(saveToGroup(MacSnapshot{}, kSnapshotFileName, AppInfo{"app.test", "1.0", ""}).ok());
}

TEST_F(GroupStoreTest, FailedSavesLeaveThePreviousFile) {
  ASSERT_TRUE(saveToGroup(sampleSnapshot(), kSnapshotFileName, info_).ok());
  const auto before = readFile(container() / "Snapshot.json");

  MacSnapshot broken = sampleSnapshot();
  // The reading set in sampleSnapshot is present, so it can be reached directly. The failure must
  // come before the stored file is touched, which the comparison with the earlier bytes shows.
  broken.reports[DeviceKind::iPhone].reading->updatedAt = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(saveToGroup(broken, kSnapshotFileName, info_).ok()) << "NaN has no JSON form";
  EXPECT_EQ(readFile(container() / "Snapshot.json"), before);
  EXPECT_EQ(loadSnapshot(info_), sampleSnapshot());

  // A file where the container should be: the folder cannot be made.
  testing::writeTextFile(home_.dataHome() / "group.file", "x");
  const Status status = saveToGroup(AppSettings{}, kSettingsFileName, AppInfo{"app.test", "1.0", "group.file"});
  EXPECT_FALSE(status.ok());
  // The text for this failure is left open and only has to be there.
  EXPECT_FALSE(status.description().empty());
}

}  // namespace
}  // namespace voltaro
