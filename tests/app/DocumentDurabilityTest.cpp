// A power cut must not leave a document's first version empty: every writer
// the application uses has the file and its folder flushed, off the main
// thread. The fsync calls are seen through an injected system-call layer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "alerts/BatteryHistory.h"
#include "base/DiskSync.h"
#include "base/UserDefaults.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/LinuxKeychain.h"
#include "model/GroupStore.h"
#include "testing/ManualLoop.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using Paths = std::vector<std::string>;
constexpr AbsoluteTime kStart = 800'000'000;

class DocumentDurabilityTest : public ::testing::Test {
 protected:
  // Work is held from the start, so a flush handed to a worker stays queued until flushedByWorkers
  // releases it.
  DocumentDurabilityTest() { loop_.holdBackgroundWork(true); }

  // What the flushes synced once the workers ran; none may run before.
  Paths flushedByWorkers() {
    // The injected call fills synced_. While work is held, an entry here can only come from a
    // flush made directly on the calling thread.
    EXPECT_TRUE(synced_.empty()) << "the main thread waited for the disk";
    loop_.holdBackgroundWork(false);
    loop_.runUntilIdle();
    // Held again, so the next write is also checked for flushes on the calling thread.
    loop_.holdBackgroundWork(true);
    // Empties the list as well, so each call returns the paths synced since the last one.
    return std::exchange(synced_, {});
  }

  // Each write runs twice: the first creates the file, the second replaces it. everyVersion says
  // whether the replacement must be flushed too.
  struct Writer {
    const char* name;
    std::filesystem::path file;
    std::function<void()> write;  // saves a new version, as the application does
    bool everyVersion;            // else only the first
  };

  testing::TempHome home_;
  ManualLoop loop_{kStart};
  // Declared before sync_, whose callback appends to it, so it is still alive while sync_ is being
  // destroyed.
  Paths synced_;
  BackgroundDiskSync sync_{loop_, [this](int fd) {
                             // A flush sees a bare descriptor, so its path is read from the link
                             // Linux keeps under /proc/self/fd.
                             char target[PATH_MAX] = {};
                             const std::string link = "/proc/self/fd/" + std::to_string(fd);
                             // readlink adds no terminating zero; the returned length marks the
                             // end of the path.
                             const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
                             // A failed lookup is still recorded, as "?", so the number of flushes
                             // stays right.
                             synced_.push_back(n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?");
                             // The real fsync still runs and its result goes back to the caller,
                             // so the writers behave as usual.
                             return ::fsync(fd);
                           }};
  AppInfo info_{"app.voltaro.Test", "1.0", "group.voltaro.test"};
};

TEST_F(DocumentDurabilityTest, FirstVersionsAndEveryPairingVersionAreFlushedWithTheirFolderOffTheMainThread) {
  const auto group = home_.dataHome() / "group.voltaro.test";
  const auto keychainFolder = *FileKeychain::standardFolder("app.voltaro.Test");
  // These three live through both of their writes, so the second is a change by a running owner
  // and not a new start.
  BatteryHistory history(loop_, BatteryHistory::standardFile(info_), sync_);
  FileUserDefaults defaults(*FileUserDefaults::standardPath("app.voltaro.Test"), sync_);
  FileKeychain keychain(keychainFolder, sync_);
  const KeychainQuery query{"genericPassword", "app.voltaro.Test", "pairing"};
  // Goes up with each use so that both versions differ: settings take 50 and 51 (true, then
  // false), the snapshot 52 and 53, the history 54 and 55, the defaults 56 and 57. A second write
  // without a flush then can't be explained by unchanged contents.
  std::int64_t level = 50;
  const Writer writers[] = {
      {"settings", group / "Settings.json",
       [&] {
         AppSettings settings;
         settings.showsAccessories = (level++ % 2) == 0;
         // A failing ASSERT leaves just this lambda; the flush checks in the loop below still run.
         ASSERT_TRUE(saveToGroup(settings, kSettingsFileName, info_, sync_).ok());
       },
       false},
      {"snapshot", group / "Snapshot.json",
       [&] {
         MacSnapshot snapshot;
         snapshot.reports[DeviceKind::iPhone].reading = BatteryReading{level++, ChargeState::charging, kStart};
         ASSERT_TRUE(saveToGroup(snapshot, kSnapshotFileName, info_, sync_).ok());
       },
       false},
      {"history", *BatteryHistory::standardFile(info_),
       [&] {
         // Puts the two points 1000 seconds apart. Background work is held meanwhile, so advancing
         // the clock doesn't release the flushes.
         loop_.advance(1000);
         history.record(BatteryReading{level++, ChargeState::charging, loop_.now()}, DeviceKind::mac);
       },
       false},
      {"user defaults", *FileUserDefaults::standardPath("app.voltaro.Test"),
       [&] { defaults.set("autoLowPowerLevel", level++); }, false},
      {"keychain", keychain.file(),
       [&] {
         // In the second round there is an item to delete, so this is two changes to the file,
         // each with its own flush.
         keychain.deleteItem(query);
         ASSERT_EQ(keychain.add(query, std::vector<std::uint8_t>{1, 2}), kKeychainSuccess);
       },
       true},
      {"keychain location", keychainFolder / "Location.json", [&] { openLinuxKeychain(keychainFolder, sync_); },
       true},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    writer.write();
    const Paths first = flushedByWorkers();
    // Fatal, because the next check indexes from the end and size() - 2 would wrap round on a
    // shorter list.
    ASSERT_GE(first.size(), 2u);
    // The file, then its folder (a keychain change may be two writes).
    EXPECT_EQ(first[first.size() - 2], writer.file.string());
    // The folder comes last: its entry for the new name is worth keeping once the contents are on
    // disk.
    EXPECT_EQ(first.back(), writer.file.parent_path().string());
    writer.write();
    const Paths next = flushedByWorkers();
    // Replacing the settings, snapshot, history or defaults must flush nothing, while both
    // keychain files must be flushed again.
    EXPECT_EQ(next.empty(), !writer.everyVersion);
    // The check above isn't fatal, so the size is tested again before indexing.
    if (writer.everyVersion && next.size() >= 2) {
      EXPECT_EQ(next[next.size() - 2], writer.file.string());
    }
  }
}

// Follows one counter through both cases: a callback that runs within the call because nothing is
// pending, and one that waits for two queued changes.
TEST_F(DocumentDurabilityTest, TheKeychainSaysWhenItsChangesAreOnDisk) {
  FileKeychain keychain(*FileKeychain::standardFolder("app.voltaro.Test"), sync_);
  int told = 0;
  keychain.afterChangesReachDisk([&] { ++told; });
  EXPECT_EQ(told, 1) << "nothing was in flight";
  ASSERT_EQ(keychain.add({"genericPassword", "s", "pairing"}, std::vector<std::uint8_t>{1}), kKeychainSuccess);
  ASSERT_EQ(keychain.add({"genericPassword", "s", "other"}, std::vector<std::uint8_t>{2}), kKeychainSuccess);
  // Registered after both adds, so it has to wait for both of them and not just for the first.
  keychain.afterChangesReachDisk([&] { ++told; });
  EXPECT_EQ(told, 1) << "both flushes still queued";
  // Two adds, each syncing the file and then its folder, make four paths.
  EXPECT_EQ(flushedByWorkers().size(), 4u);
  EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace voltaro
