/*
 * Runs the Secret Service keychain against a real keyring, but only on a private session bus that
 * the environment announces; elsewhere the tests skip. The fixture's tests need the "login"
 * keyring and cover single items, a PairingStore on top, and the probe finding the pairing from a
 * process with another bus address or none. The last test needs the "empty" keyring and shows the
 * fall back to the file store. The tests share one keyring within a run, so each uses a service
 * name of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "base/AppInfo.h"
#include "base/DiskSync.h"
#include "base/Files.h"
#include "hub/PairingStore.h"
#include "linux/hub/FileKeychain.h"
#include "linux/hub/LinuxKeychain.h"
#include "linux/hub/SecretServiceKeychain.h"
#include "testing/MemoryLogSink.h"
#include "linux/process/PosixProcessRunner.h"

namespace voltaro {
namespace {

CallingThreadDiskSync diskSync;

using Bytes = std::vector<std::uint8_t>;

// Whether with-private-keyring.sh started the keyring `kind` ("login" or "empty");
// the reason to skip otherwise, never touching the user's own keyring.
std::optional<std::string> notOnPrivateKeyring(std::string_view kind) {
  const char* keyring = std::getenv("VOLTARO_PRIVATE_KEYRING");
  // The comparison is by content, since kind is a string_view. An unset variable counts as not
  // private, so the default is to skip.
  if (keyring != nullptr && keyring == kind) return std::nullopt;
  const char* reason = std::getenv("VOLTARO_KEYRING_SKIP_REASON");
  return reason != nullptr ? reason : "not on a private session bus with a test keyring";
}

// The application's own keychain folder and item, as VoltaroMac and the probe find them.
std::filesystem::path applicationFolder() {
  // The folder must be the one the probe works out for itself, or the probe would look for the
  // record elsewhere.
  return *FileKeychain::standardFolder(applicationInfo().bundleIdentifier.value_or("Voltaro"));
}

// Connects anew for each test. A skip or a failed assertion in SetUp keeps the test body from
// running, so the bodies use keychain_ without a null check.
class SecretServiceKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = notOnPrivateKeyring("login")) GTEST_SKIP() << *reason;
    keychain_ = SecretServiceKeychain::connect();
    ASSERT_NE(keychain_, nullptr) << "the private gnome-keyring did not answer";
  }

  std::unique_ptr<SecretServiceKeychain> keychain_;
};

TEST_F(SecretServiceKeychainTest, StoresReadsAndDeletesAnItem) {
  const KeychainQuery query{"genericPassword", "app.voltaro.Test", "pairing"};
  // The zero byte and 0xff are neither text nor valid UTF-8, so the value survives only if it is
  // handled as bytes with a length.
  const Bytes data = {'{', '}', 0x00, 0xff};
  // A missing item has no data at all, which is not the same as an item with empty data.
  EXPECT_EQ(keychain_->copyMatching(query), (KeychainResult{kKeychainItemNotFound, std::nullopt}));
  EXPECT_EQ(keychain_->deleteItem(query), kKeychainItemNotFound);

  EXPECT_EQ(keychain_->add(query, data), kKeychainSuccess);
  EXPECT_EQ(keychain_->copyMatching(query), (KeychainResult{kKeychainSuccess, data}));

  EXPECT_EQ(keychain_->deleteItem(query), kKeychainSuccess);
  EXPECT_EQ(keychain_->copyMatching(query).status, kKeychainItemNotFound);
}

TEST_F(SecretServiceKeychainTest, ClassServiceAndAccountAreKeptApart) {
  const KeychainQuery base{"genericPassword", "app.voltaro.Apart", "pairing"};
  // Each differs from base in one field. Two of them merely lengthen a value, so matching by
  // prefix would be caught.
  const KeychainQuery others[] = {{"internetPassword", "app.voltaro.Apart", "pairing"},
                                  {"genericPassword", "app.voltaro.Apart.widget", "pairing"},
                                  {"genericPassword", "app.voltaro.Apart", "pairing2"}};
  ASSERT_EQ(keychain_->add(base, Bytes{1}), kKeychainSuccess);
  for (std::size_t i = 0; i < std::size(others); ++i) {
    SCOPED_TRACE(i);
    // Looked up before its own add, while base and the earlier ones are stored: a hit here would
    // mean that a field was ignored.
    EXPECT_EQ(keychain_->copyMatching(others[i]).status, kKeychainItemNotFound);
    // The values are 2, 3 and 4, so others[2] must still read 4 after others[1] is deleted.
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
  // The second save meets the item of the first and must replace it.
  EXPECT_EQ(store.save(pairing), std::nullopt);
  EXPECT_EQ(store.load(), (PairingStore::LoadResult{pairing, std::nullopt, std::nullopt}));
  for (const LogRecord& record : capture.sink().records()) {
    // XFxc is the base64 of three 0x5c bytes, a piece of this secret in encoded form.
    EXPECT_EQ(record.message.find("XFxc"), std::string::npos) << record.message;
  }
}

TEST_F(SecretServiceKeychainTest, ChosenWhenItAnswersAndFoundByTheProbeFromOutsideTheBus) {
  ScopedLogCapture capture;
  const auto keychain = openLinuxKeychain(applicationFolder(), diskSync);
  ASSERT_NE(dynamic_cast<SecretServiceKeychain*>(keychain.get()), nullptr);
  EXPECT_EQ(capture.sink().messages("PairingStore"),
            std::vector<std::string>{"Keeping the pairing in the Secret Service"});
  // The service name comes from the application's own info, because the probe has to ask for the
  // same item.
  PairingStore store(*keychain, keychainService(applicationInfo()));
  const Pairing pairing{Bytes(32, 0x5c), "Studio", DeviceKind::mac};
  ASSERT_EQ(store.save(pairing), std::nullopt);

  // Another terminal: no session bus of its own, or the desktop's.
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The cast gives both elements one type; a bare nullptr beside a string literal would not
  // deduce. The two rounds are a process with no bus address and one whose address leads nowhere,
  // so the probe can't reach the keyring through its environment and needs the recorded address.
  for (const char* elsewhere : {static_cast<const char*>(nullptr), "unix:path=/nonexistent/bus"}) {
    SCOPED_TRACE(elsewhere != nullptr ? elsewhere : "no bus");
    // The variable is changed in this process just around the run and put back before the checks.
    elsewhere != nullptr ? ::setenv("DBUS_SESSION_BUS_ADDRESS", elsewhere, 1) : ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    PosixProcessRunner runner;
    ProcessRequest request;
    request.executable = VOLTARO_PROBE_BINARY;
    request.arguments = {"pairing-link"};
    // Collected so that a failed run can show the probe's own words in the message below.
    request.capturesErrors = true;
    request.timeoutSeconds = 60;
    const ProcessOutcome outcome = runner.run(request);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.errorOutput;
    // The probe's output must be the link and a newline, with nothing else mixed in.
    EXPECT_EQ(outcome.output, pairingURL(pairing) + "\n");
  }
  // With no item file on disk, the link can't have come from the file store.
  EXPECT_FALSE(std::filesystem::exists(FileKeychain::fileIn(applicationFolder()))) << "nothing went to the file";
}

// A keyring started by bus activation has no collection to keep an item in.
TEST(EmptyKeyringTest, TheFileStoreIsChosenWithTheReasonAndThePairingIsKept) {
  // There is no fixture here, so the skip itself returns from the test.
  if (const auto reason = notOnPrivateKeyring("empty")) GTEST_SKIP() << *reason;
  ScopedLogCapture capture;
  const auto keychain = openLinuxKeychain(applicationFolder(), diskSync);
  ASSERT_NE(dynamic_cast<FileKeychain*>(keychain.get()), nullptr);
  EXPECT_EQ(capture.sink().messages("PairingStore"),
            std::vector<std::string>{"Keeping the pairing in " + FileKeychain::fileIn(applicationFolder()).string() +
                                     " (the Secret Service has no default collection to keep it in)"});
  PairingStore store(*keychain, keychainService(applicationInfo()));
  const Pairing pairing{Bytes(32, 0x3e), "Studio", DeviceKind::mac};
  EXPECT_EQ(store.save(pairing), std::nullopt);
  EXPECT_EQ(store.load().pairing, pairing);
  // Counted after a save and a load; the one line is still the choice made on opening.
  EXPECT_EQ(capture.sink().messages("PairingStore").size(), 1u) << "no failed save behind the choice";

  // Opens the store named in the record that openLinuxKeychain wrote, as a second reader would.
  // The result holds either the keychain or the reason it couldn't be opened.
  auto recorded = openRecordedKeychain(applicationFolder(), diskSync);
  // The streamed std::get runs only when the assertion fails; on success it would throw, as the
  // variant then holds the keychain.
  ASSERT_TRUE(std::holds_alternative<OpenedKeychain>(recorded)) << std::get<std::string>(recorded);
  const PairingStore reader(*std::get<OpenedKeychain>(recorded).keychain, keychainService(applicationInfo()));
  EXPECT_EQ(reader.load().pairing, pairing);
}

}  // namespace
}  // namespace voltaro
