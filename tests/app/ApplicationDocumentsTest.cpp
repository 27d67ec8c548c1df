// The documents the application keeps, each through its own owner: private
// on disk whatever the umask, and a damaged one kept aside, never lost.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "alerts/BatteryHistory.h"
#include "base/DiskSync.h"
#include "base/Files.h"
#include "base/StoredDocument.h"
#include "base/UserDefaults.h"
#include "linux/hub/FileKeychain.h"
#include "model/GroupStore.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

// At namespace scope, so it outlives the history, defaults and keychains that are built with it.
CallingThreadDiskSync diskSync;

constexpr AbsoluteTime kStart = 800'000'000;

// Gives 0 when nothing is there, which matches neither 0600 nor 0700, so a missing file fails the
// check too. The mask keeps the setuid, setgid and sticky bits, so a stray one would also show.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class ApplicationDocumentsTest : public ::testing::Test {
 protected:
  // A umask of 0 strips nothing: a document that leaned on the umask for its privacy would show
  // its wide mode here. The umask belongs to the whole process, so the old one is put back for the
  // tests that follow.
  ApplicationDocumentsTest() : previousUmask_(::umask(0)) {}
  ~ApplicationDocumentsTest() override { ::umask(previousUmask_); }

  struct Document {
    const char* name;
    std::filesystem::path path;
    // True also when nothing was saved yet or the file was damaged, so `change` has to leave
    // something that differs from the defaults.
    std::function<bool()> loadsDefaults;  // reads it as the application does
    std::function<void()> change;         // changes something and saves
  };

  // Most of the lambdas capture the fixture, so the list must not outlive the test; the keychain's
  // copy the folder and query, which are locals here.
  std::vector<Document> documents() {
    const std::filesystem::path keychainFolder = *FileKeychain::standardFolder("app.voltaro.Test");
    const KeychainQuery query{"genericPassword", "app.voltaro.Test", "pairing"};
    return {
        {"settings", home_.dataHome() / "group.voltaro.test" / "Settings.json",
         [this] { return loadSettings(info_) == AppSettings{}; },
         [this] {
           AppSettings changed;
           changed.notifiesWhenFull = false;
           EXPECT_TRUE(saveToGroup(changed, kSettingsFileName, info_).ok());
         }},
        {"snapshot", home_.dataHome() / "group.voltaro.test" / "Snapshot.json",
         [this] { return loadSnapshot(info_) == MacSnapshot{}; },
         [this] {
           MacSnapshot changed;
           changed.reports[DeviceKind::iPhone].reading = BatteryReading{50, ChargeState::charging, kStart};
           EXPECT_TRUE(saveToGroup(changed, kSnapshotFileName, info_).ok());
         }},
        {"history", *BatteryHistory::standardFile(info_),
         [this] {
           // Builds a new history from the file, so the answer comes from the disk and not from
           // memory. `change` records into this same object, so a load has to come first.
           history_.emplace(loop_, BatteryHistory::standardFile(info_), diskSync);
           return history_->points().empty();
         },
         [this] {
           // Moves the time on, so the two changes of one test record at different times: 60 and
           // 120 seconds after kStart.
           loop_.advance(60);
           history_->record(BatteryReading{50, ChargeState::charging, loop_.now()}, DeviceKind::mac);
         }},
        {"keychain", keychainFolder / "items.json",
         [keychainFolder, query] {
           return FileKeychain(keychainFolder, diskSync).copyMatching(query).status == kKeychainItemNotFound;
         },
         [keychainFolder, query] {
           FileKeychain keychain(keychainFolder, diskSync);
           // Clears the way for the add. The result is ignored, since on the first change there is
           // nothing to delete.
           keychain.deleteItem(query);
           EXPECT_EQ(keychain.add(query, std::vector<std::uint8_t>{1, 2}), kKeychainSuccess);
         }},
        {"user defaults", *FileUserDefaults::standardPath("app.voltaro.Test"),
         [this] {
           // As with the history, a fresh object reads the file, and `change` then works on it.
           defaults_.emplace(*FileUserDefaults::standardPath("app.voltaro.Test"), diskSync);
           return !defaults_->value("hasPairedPhone");
         },
         [this] { defaults_->set("hasPairedPhone", true); }},
    };
  }

  // Every folder from the document's up to the home, which the test made.
  void expectPrivate(const std::filesystem::path& file) {
    EXPECT_EQ(modeOf(file), 0600u) << file;
    // Stops only at the home, so the document must lie somewhere below it.
    for (auto folder = file.parent_path(); folder != home_.path(); folder = folder.parent_path()) {
      EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
  }

  // Declared first, so the umask is already 0 when home_ is constructed.
  mode_t previousUmask_;
  testing::TempHome home_;
  AppInfo info_{"app.voltaro.Test", "1.0", "group.voltaro.test"};
  ManualLoop loop_{kStart};
  std::optional<BatteryHistory> history_;
  std::optional<FileUserDefaults> defaults_;
};

TEST_F(ApplicationDocumentsTest, EachStaysPrivateAndADamagedOneIsSetAsideBeforeTheNextSave) {
  // Ends in a newline: in the history's records an unfinished last line is a
  // torn append, dropped, while a finished line that is no record is damage.
  const std::string damaged = "{\"half\": [1, 2\n";
  for (const Document& document : documents()) {
    SCOPED_TRACE(document.name);
    EXPECT_TRUE(document.loadsDefaults());
    document.change();
    EXPECT_FALSE(document.loadsDefaults()) << "the change was saved";
    expectPrivate(document.path);

    // Then the disk damages it, and a write is killed before its rename.
    testing::writeTextFile(document.path, damaged);
    // Named as a write's own temporary is: a dot, the file name, a dot and six letters or digits,
    // so .Settings.json.k1Ll3d for the settings.
    const auto stale = document.path.parent_path() / ("." + document.path.filename().string() + ".k1Ll3d");
    testing::writeTextFile(stale, "left by a killed write");
    // Starts after the first round, so the list of failures below holds only what the damaged load
    // and the steps after it logged.
    ScopedLogCapture capture;

    EXPECT_TRUE(document.loadsDefaults());
    auto aside = document.path;
    // Appends to the file name itself, giving Settings.json.damaged beside the original; `/=`
    // would name a child of it.
    aside += ".damaged";
    // Checked before the next save: the load alone has to set the damaged file aside, or the save
    // would overwrite the only copy.
    EXPECT_EQ(readFile(aside), damaged);
    document.change();
    EXPECT_FALSE(document.loadsDefaults()) << "the change was saved";
    EXPECT_EQ(readFile(aside), damaged) << "the save left the copy alone";
    EXPECT_FALSE(std::filesystem::exists(stale));
    expectPrivate(document.path);

    std::vector<std::string> failures;
    for (const LogRecord& record : capture.sink().records()) {
      if (record.message.starts_with("Couldn't")) failures.push_back(record.message);
    }
    // Exactly one message: neither the save nor the load after it may complain again, as the file
    // is whole by then.
    EXPECT_EQ(failures, std::vector<std::string>{"Couldn't read " + document.path.string() + ": " +
                                                 std::string(kNotInTheCorrectFormat)});
  }
}

}  // namespace
}  // namespace voltaro
