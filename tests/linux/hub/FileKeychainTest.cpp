#include "linux/hub/FileKeychain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class FileKeychainTest : public ::testing::Test {
 protected:
  testing::TempHome home_;
  std::filesystem::path folder_ = *FileKeychain::standardFolder("app.voltaro.VoltaroMac");
  FileKeychain keychain_{folder_, diskSync};
  const KeychainQuery query_{"genericPassword", "app.voltaro.VoltaroMac", "pairing"};
};

TEST_F(FileKeychainTest, LivesInTheDataFolderReadableByTheUserOnly) {
  EXPECT_EQ(folder_, home_.dataHome() / "app.voltaro.VoltaroMac" / "Keychain");
  EXPECT_EQ(keychain_.copyMatching(query_).status, kKeychainItemNotFound);
  EXPECT_FALSE(std::filesystem::exists(folder_));

  ASSERT_EQ(keychain_.add(query_, Bytes{'h', 'i'}), kKeychainSuccess);
  EXPECT_EQ(modeOf(folder_), 0700u);
  EXPECT_EQ(modeOf(keychain_.file()), 0600u);
  EXPECT_EQ(
      readFile(keychain_.file()),
      R"({"items":[{"class":"genericPassword","service":"app.voltaro.VoltaroMac","account":"pairing","data":"aGk="}]})");
}

TEST_F(FileKeychainTest, TightensAFolderMadeWithLooserRights) {
  ASSERT_TRUE(ensureDirectory(folder_, 0755).ok());
  ASSERT_EQ(keychain_.add(query_, Bytes{1}), kKeychainSuccess);
  EXPECT_EQ(modeOf(folder_), 0700u);
}

TEST_F(FileKeychainTest, ItemsAreKeptApartByClassServiceAndAccount) {
  const KeychainQuery other{"genericPassword", "app.voltaro.VoltaroMac", "other"};
  ASSERT_EQ(keychain_.add(query_, Bytes{1}), kKeychainSuccess);
  ASSERT_EQ(keychain_.add(other, Bytes{2}), kKeychainSuccess);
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
  for (const char* contents : {"not json", R"({"items":[{"class":"genericPassword"}]})", R"({"items":{}})"}) {
    SCOPED_TRACE(contents);
    testing::writeTextFile(keychain_.file(), contents);
    ScopedLogCapture capture;
    EXPECT_EQ(keychain_.copyMatching(query_).status, kKeychainItemNotFound);
    EXPECT_EQ(readFile(keychain_.file().string() + ".damaged"), contents);
    EXPECT_EQ(capture.sink().messages("PairingStore").size(), 1u);
    ASSERT_EQ(keychain_.add(query_, Bytes{1}), kKeychainSuccess);
    EXPECT_EQ(keychain_.copyMatching(query_).data, Bytes{1});
    EXPECT_EQ(readFile(keychain_.file().string() + ".damaged"), contents);
  }
}

TEST_F(FileKeychainTest, PairingStoreSavesTwiceAndLoads) {
  PairingStore store(keychain_, "app.voltaro.VoltaroMac");
  const Pairing pairing{Bytes(32, 7), "Studio", DeviceKind::mac};
  EXPECT_EQ(store.load(), PairingStore::LoadResult{});
  EXPECT_EQ(store.save(pairing), std::nullopt);
  EXPECT_EQ(store.save(pairing), std::nullopt);
  EXPECT_EQ(store.load().pairing, pairing);
}

TEST_F(FileKeychainTest, UsedWhenNoSecretServiceAnswers) {
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> saved = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (home_.path() / "no-bus").string()).c_str(), 1);
  ScopedLogCapture capture;
  const auto keychain = openLinuxKeychain(folder_, diskSync);
  saved ? ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  ASSERT_NE(dynamic_cast<FileKeychain*>(keychain.get()), nullptr);
  const auto messages = capture.sink().messages("PairingStore");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Keeping the pairing in " + (folder_ / "items.json").string() +
                                  " (no Secret Service on the session bus: ",
                              0),
            0u)
      << messages[0];
  EXPECT_EQ(readFile(folder_ / "Location.json"), R"({"store":"file"})");
  PairingStore store(*keychain, "app.voltaro.VoltaroMac");
  EXPECT_EQ(store.save(Pairing{Bytes(32, 0x5c), "Studio", DeviceKind::mac}), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "items.json"));
  for (const LogRecord& record : capture.sink().records()) {
    EXPECT_EQ(record.message.find("XFxc"), std::string::npos) << record.message;
  }
}

}  // namespace
}  // namespace voltaro
