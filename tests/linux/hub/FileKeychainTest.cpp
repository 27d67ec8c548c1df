/*
 * Checks the keychain that keeps its items in one JSON file, first directly and then as
 * openLinuxKeychain picks it when the session bus has no Secret Service. The fixture makes a
 * temporary home, takes the standard folder under it and puts a keychain on that folder, so what a
 * test adds lands on disk and can be read back raw. The later tests point the bus address at a
 * socket nobody made while the keychain opens, then check the log lines, the Location.json record
 * and what a PairingStore on top can save and load.
 */
#include "linux/hub/FileKeychain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <cstdlib>

#include "base/DiskSync.h"
#include "base/Files.h"
#include "hub/PairingStore.h"
#include "linux/hub/LinuxKeychain.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

CallingThreadDiskSync diskSync;

using Bytes = std::vector<std::uint8_t>;

// The mask keeps the set-id and sticky bits beside the nine permission bits, so a stray one fails
// the comparisons too. A path that can't be examined gives 0, which matches neither 0700 nor 0600.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class FileKeychainTest : public ::testing::Test {
 protected:
  // Declared first because members are built in order: the temporary home must be in place when
  // standardFolder runs, and keychain_ needs folder_.
  testing::TempHome home_;
  std::filesystem::path folder_ = *FileKeychain::standardFolder("app.voltaro.VoltaroMac");
  FileKeychain keychain_{folder_, diskSync};
  const KeychainQuery query_{"genericPassword", "app.voltaro.VoltaroMac", "pairing"};
};

TEST_F(FileKeychainTest, LivesInTheDataFolderReadableByTheUserOnly) {
  EXPECT_EQ(folder_, home_.dataHome() / "app.voltaro.VoltaroMac" / "Keychain");
  EXPECT_EQ(keychain_.copyMatching(query_).status, kKeychainItemNotFound);
  // A lookup that finds nothing must not leave a folder behind; the first add makes it.
  EXPECT_FALSE(std::filesystem::exists(folder_));

  ASSERT_EQ(keychain_.add(query_, Bytes{'h', 'i'}), kKeychainSuccess);
  EXPECT_EQ(modeOf(folder_), 0700u);
  EXPECT_EQ(modeOf(keychain_.file()), 0600u);
  // Pins the file's exact text. The data is base64, so the bytes of "hi" (0x68 0x69) become aGk=.
  EXPECT_EQ(
      readFile(keychain_.file()),
      R"({"items":[{"class":"genericPassword","service":"app.voltaro.VoltaroMac","account":"pairing","data":"aGk="}]})");
}

TEST_F(FileKeychainTest, TightensAFolderMadeWithLooserRights) {
  ASSERT_TRUE(ensureDirectory(folder_, 0755).ok());
  // The add has to change the rights of a folder that is already there; merely making sure it
  // exists would leave 0755.
  ASSERT_EQ(keychain_.add(query_, Bytes{1}), kKeychainSuccess);
  EXPECT_EQ(modeOf(folder_), 0700u);
}

TEST_F(FileKeychainTest, ItemsAreKeptApartByClassServiceAndAccount) {
  const KeychainQuery other{"genericPassword", "app.voltaro.VoltaroMac", "other"};
  ASSERT_EQ(keychain_.add(query_, Bytes{1}), kKeychainSuccess);
  ASSERT_EQ(keychain_.add(other, Bytes{2}), kKeychainSuccess);
  // A second add under the same three fields is refused instead of replacing the value. The two
  // deletes below show that it left no second item either.
  EXPECT_EQ(keychain_.add(query_, Bytes{3}), -25299);
  EXPECT_EQ(keychain_.copyMatching(KeychainQuery{"internetPassword", query_.service, query_.account}).status,
            kKeychainItemNotFound);

  EXPECT_EQ(keychain_.deleteItem(query_), kKeychainSuccess);
  EXPECT_EQ(keychain_.deleteItem(query_), kKeychainItemNotFound);
  EXPECT_EQ(keychain_.copyMatching(other), (KeychainResult{kKeychainSuccess, Bytes{2}}));
  // A new object over the same folder reads what the first one wrote.
  EXPECT_EQ(FileKeychain(folder_, diskSync).copyMatching(other).data, Bytes{2});
}

TEST_F(FileKeychainTest, UnreadableFileIsSetAsideAndANewPairingCanBeSaved) {
  // Text that isn't JSON, an item without its other fields, and an object where the list of items
  // belongs. Each round overwrites the live file behind the same keychain object, so the object
  // must read it anew, and the previous round's copy must give way to the new one.
  for (const char* contents : {"not json", R"({"items":[{"class":"genericPassword"}]})", R"({"items":{}})"}) {
    SCOPED_TRACE(contents);
    testing::writeTextFile(keychain_.file(), contents);
    // Made anew in each round, so the count of one message covers this round alone.
    ScopedLogCapture capture;
    EXPECT_EQ(keychain_.copyMatching(query_).status, kKeychainItemNotFound);
    EXPECT_EQ(readFile(keychain_.file().string() + ".damaged"), contents);
    EXPECT_EQ(capture.sink().messages("PairingStore").size(), 1u);
    ASSERT_EQ(keychain_.add(query_, Bytes{1}), kKeychainSuccess);
    EXPECT_EQ(keychain_.copyMatching(query_).data, Bytes{1});
    // Checked again because the add has just written a new file, and that must not disturb the
    // copy.
    EXPECT_EQ(readFile(keychain_.file().string() + ".damaged"), contents);
  }
}

TEST_F(FileKeychainTest, PairingStoreSavesTwiceAndLoads) {
  PairingStore store(keychain_, "app.voltaro.VoltaroMac");
  const Pairing pairing{Bytes(32, 7), "Studio", DeviceKind::mac};
  EXPECT_EQ(store.load(), PairingStore::LoadResult{});
  EXPECT_EQ(store.save(pairing), std::nullopt);
  // The keychain refuses to add an item that exists, so a second save succeeds only if the store
  // gets the old one out of the way.
  EXPECT_EQ(store.save(pairing), std::nullopt);
  EXPECT_EQ(store.load().pairing, pairing);
}

// The application's keychain with no Secret Service on the session bus.
std::unique_ptr<Keychain> openWithoutSecretService(const testing::TempHome& home, const std::filesystem::path& folder) {
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because setenv may invalidate the pointer from getenv. An empty optional stands for an
  // unset variable, which is put back by unsetting it, not by setting it to an empty string.
  const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home.path() / "no-bus").string()).c_str(), 1);
  auto keychain = openLinuxKeychain(folder, diskSync);
  saved ? ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return keychain;
}

TEST_F(FileKeychainTest, UsedWhenNoSecretServiceAnswers) {
  ScopedLogCapture capture;
  const auto keychain = openWithoutSecretService(home_, folder_);

  ASSERT_NE(dynamic_cast<FileKeychain*>(keychain.get()), nullptr);
  const auto messages = capture.sink().messages("PairingStore");
  ASSERT_EQ(messages.size(), 1u);
  // rfind from position 0 tests for a prefix; what follows is the text of the bus error, which
  // isn't pinned here.
  EXPECT_EQ(messages[0].rfind("Keeping the pairing in " + (folder_ / "items.json").string() +
                                  " (no Secret Service on the session bus: ",
                              0),
            0u)
      << messages[0];
  // The choice is recorded when the keychain opens, before a pairing has been saved.
  EXPECT_EQ(readFile(folder_ / "Location.json"), R"({"store":"file"})");
  PairingStore store(*keychain, "app.voltaro.VoltaroMac");
  EXPECT_EQ(store.save(Pairing{Bytes(32, 0x5c), "Studio", DeviceKind::mac}), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "items.json"));
  // XFxc is the base64 of three 0x5c bytes, so it would show up in a line that printed the secret
  // encoded.
  for (const LogRecord& record : capture.sink().records()) {
    EXPECT_EQ(record.message.find("XFxc"), std::string::npos) << record.message;
  }
}

// The record of the chosen store is rewritten at every start; a damaged one
// is logged with its path and kept beside first, as every document of ours.
TEST_F(FileKeychainTest, ADamagedStoreRecordIsLoggedAndKeptAsideBeforeItIsRewritten) {
  const auto record = folder_ / "Location.json";
  const auto aside = folder_ / "Location.json.damaged";
  const std::string format = "The data couldn't be read because it isn't in the correct format.";
  // One damaged record: place puts it on disk, and reason is how the log line about it must end.
  struct Case {
    const char* name;
    std::function<void()> place;
    std::string reason;
    std::optional<std::string> keptAside;  // the copy's text, for a file
  };
  // contents is captured by value because place runs after this call has returned; record outlives
  // the cases, so a reference will do.
  const auto text = [&](const char* name, std::string contents) {
    return Case{name, [&record, contents] { testing::writeTextFile(record, contents); }, format, contents};
  };
  // The binary row gives its length because the leading zero byte would otherwise end the string.
  // The folder and the pipe have no text to compare, so their keptAside is empty; opening a pipe
  // to read it would block until a writer came.
  const Case cases[] = {
      text("empty", ""),
      text("half written", R"({"store":"fi)"),
      text("not JSON", "store = file"),
      text("binary", std::string("\0\xff\x01{", 4)),
      text("a list", R"(["file"])"),
      text("no store", R"({"sessionBus":"unix:path=/run/user/1000/bus"})"),
      text("a store of another type", R"({"store":1})"),
      text("an unknown store", R"({"store":"cloud"})"),
      text("a bus of another type", R"({"store":"secretService","sessionBus":7})"),
      {"a folder", [&] { std::filesystem::create_directories(record / "inside"); }, "Is a directory", {}},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0); }, "Not a regular file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the copy set aside by the previous case could satisfy the checks of the next.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    c.place();
    ScopedLogCapture capture;

    const auto keychain = openWithoutSecretService(home_, folder_);
    ASSERT_NE(dynamic_cast<FileKeychain*>(keychain.get()), nullptr);
    const auto messages = capture.sink().messages("PairingStore");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Couldn't read " + record.string() + ": " + c.reason);
    EXPECT_EQ(messages[1].rfind("Keeping the pairing in ", 0), 0u) << messages[1];
    // symlink_status looks at the entry itself without opening it, so the check works for the
    // folder and the pipe as well as for files.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    if (c.keptAside) {
      EXPECT_EQ(readFile(aside), c.keptAside);
    }
    // This holds for the folder and the pipe too: a readable file now stands where they were.
    EXPECT_EQ(readFile(record), R"({"store":"file"})");
  }
}

// A file where the folder should be: one error line says what follows, and
// the store neither finds nor keeps anything, without a line per save.
TEST_F(FileKeychainTest, AFolderThatCantBeMadeKeepsThePairingInMemoryOnly) {
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home_.path() / "no-bus").string()).c_str(), 1);
  testing::writeTextFile(home_.path() / "blocker", "not a folder");
  // A plain file as the parent makes creation fail even for root, which a folder closed by its
  // permissions would not.
  const std::filesystem::path folder = home_.path() / "blocker" / "Keychain";
  ScopedLogCapture capture;
  const auto keychain = openLinuxKeychain(folder, diskSync);
  saved ? ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  ASSERT_NE(keychain, nullptr);
  EXPECT_EQ(dynamic_cast<FileKeychain*>(keychain.get()), nullptr);
  PairingStore store(*keychain, "app.voltaro.VoltaroMac");
  EXPECT_EQ(store.load().pairing, std::nullopt);
  EXPECT_EQ(store.load().error, std::nullopt) << "nothing stored is not a failure";
  EXPECT_NE(store.save(Pairing{Bytes(32, 0x5c), "Studio", DeviceKind::mac}), std::nullopt);
  const std::string expected = "Couldn't keep the pairing on disk, so it lives in memory only and the next start "
                               "asks for a new code: " + folder.string() + ": Not a directory";
  // Compared after two loads and a failed save, so a single line shows that none of them logged
  // anything of its own.
  EXPECT_EQ(capture.sink().messages("PairingStore"), std::vector<std::string>{expected});
  EXPECT_TRUE(capture.sink().contains("PairingStore", LogLevel::error, expected));
  EXPECT_EQ(capture.sink().records().size(), 1u) << "one line for the one fact";
}

}  // namespace
}  // namespace voltaro
