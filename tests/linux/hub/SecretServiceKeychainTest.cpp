#include <gtest/gtest.h>

#include <cstdlib>

#include "hub/PairingStore.h"
#include "linux/hub/LinuxKeychain.h"
#include "linux/hub/SecretServiceKeychain.h"
#include "testing/MemoryLogSink.h"

namespace voltaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs only under with-private-keyring.sh, never against the user's own keyring.
class SecretServiceKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("VOLTARO_PRIVATE_KEYRING") == nullptr) {
      const char* reason = std::getenv("VOLTARO_KEYRING_SKIP_REASON");
      GTEST_SKIP() << (reason != nullptr ? reason : "not on a private session bus with a test keyring");
    }
    keychain_ = SecretServiceKeychain::connect();
    ASSERT_NE(keychain_, nullptr) << "the private gnome-keyring did not answer";
  }

  std::unique_ptr<SecretServiceKeychain> keychain_;
};

TEST_F(SecretServiceKeychainTest, StoresReadsAndDeletesAnItem) {
  const KeychainQuery query{"genericPassword", "app.voltaro.Test", "pairing"};
  const Bytes data = {'{', '}', 0x00, 0xff};
  EXPECT_EQ(keychain_->copyMatching(query), (KeychainResult{kKeychainItemNotFound, std::nullopt}));
  EXPECT_EQ(keychain_->deleteItem(query), kKeychainItemNotFound);

  EXPECT_EQ(keychain_->add(query, data), kKeychainSuccess);
  EXPECT_EQ(keychain_->copyMatching(query), (KeychainResult{kKeychainSuccess, data}));

  EXPECT_EQ(keychain_->deleteItem(query), kKeychainSuccess);
  EXPECT_EQ(keychain_->copyMatching(query).status, kKeychainItemNotFound);
}

TEST_F(SecretServiceKeychainTest, ClassServiceAndAccountAreKeptApart) {
  const KeychainQuery base{"genericPassword", "app.voltaro.Apart", "pairing"};
  const KeychainQuery others[] = {{"internetPassword", "app.voltaro.Apart", "pairing"},
                                  {"genericPassword", "app.voltaro.Apart.widget", "pairing"},
                                  {"genericPassword", "app.voltaro.Apart", "pairing2"}};
  ASSERT_EQ(keychain_->add(base, Bytes{1}), kKeychainSuccess);
  for (std::size_t i = 0; i < std::size(others); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keychain_->copyMatching(others[i]).status, kKeychainItemNotFound);
    ASSERT_EQ(keychain_->add(others[i], Bytes{static_cast<std::uint8_t>(i + 2)}), kKeychainSuccess);
  }
  EXPECT_EQ(keychain_->copyMatching(base).data, Bytes{1});
  EXPECT_EQ(keychain_->deleteItem(others[1]), kKeychainSuccess);
  EXPECT_EQ(keychain_->copyMatching(base).data, Bytes{1});
  EXPECT_EQ(keychain_->copyMatching(others[2]).data, Bytes{4});
}

TEST_F(SecretServiceKeychainTest, PairingStoreRoundTripsWithoutLoggingTheSecret) {
  ScopedLogCapture capture;
  PairingStore store(*keychain_, "app.voltaro.Store");
  const Pairing pairing{Bytes(32, 0x5c), "Studio", DeviceKind::mac};
  EXPECT_EQ(store.save(pairing), std::nullopt);
  EXPECT_EQ(store.save(pairing), std::nullopt);
  EXPECT_EQ(store.load(), (PairingStore::LoadResult{pairing, std::nullopt}));
  for (const LogRecord& record : capture.sink().records()) {
    EXPECT_EQ(record.message.find("XFxc"), std::string::npos) << record.message;
  }
}

TEST_F(SecretServiceKeychainTest, ChosenWhenItAnswers) {
  ScopedLogCapture capture;
  const auto keychain = openLinuxKeychain("/nonexistent/keychain");
  EXPECT_NE(dynamic_cast<SecretServiceKeychain*>(keychain.get()), nullptr);
  EXPECT_TRUE(capture.sink().contains("PairingStore", LogLevel::info, "Keeping the pairing in the Secret Service"));
}

}  // namespace
}  // namespace voltaro
