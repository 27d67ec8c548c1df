#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/Files.h"
#include "hub/PairingStore.h"
#include "linux/hub/FileKeychain.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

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
  FileKeychain keychain_{folder_};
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
  EXPECT_EQ(FileKeychain(folder_).copyMatching(other).data, Bytes{2});
}

TEST_F(FileKeychainTest, UnreadableFileFailsEveryCallAndStaysInPlace) {
  for (const char* contents : {"not json", R"({"items":[{"class":"genericPassword"}]})", R"({"items":{}})"}) {
    SCOPED_TRACE(contents);
    testing::writeTextFile(keychain_.file(), contents);
    EXPECT_EQ(keychain_.copyMatching(query_).status, kKeychainIOError);
    EXPECT_EQ(keychain_.deleteItem(query_), kKeychainIOError);
    EXPECT_EQ(keychain_.add(query_, Bytes{1}), kKeychainIOError);
    EXPECT_EQ(readFile(keychain_.file()), contents);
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

}  // namespace
}  // namespace voltaro
