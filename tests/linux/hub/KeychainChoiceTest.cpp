/*
 * Checks the two decisions behind opening a keychain without touching a bus or a disk: which store
 * follows from the state of the Secret Service, and how that choice is written to and read from
 * its JSON record. The choice takes the service's state and the bus address as plain arguments, so
 * a table can cover the outcomes.
 */
#include <gtest/gtest.h>

#include "linux/hub/KeychainChoice.h"

namespace voltaro {
namespace {

using Store = KeychainLocation::Store;

TEST(KeychainChoiceTest, OnlyAServiceThatCanKeepAnItemIsChosen) {
  const std::optional<std::string> bus = "unix:path=/tmp/dbus-x";
  struct Case {
    SecretServiceCheck check;
    KeychainChoice expected;
  };
  // The bus address is kept only with the secretService store; the file rows drop it although the
  // same bus is passed in. In the absent row the check's own text is appended to the reason.
  const Case cases[] = {
      {{SecretServiceState::usable, ""}, {{Store::secretService, bus}, ""}},
      {{SecretServiceState::absent, "Could not connect: No such file"},
       {{Store::file, std::nullopt}, "no Secret Service on the session bus: Could not connect: No such file"}},
      {{SecretServiceState::noDefaultCollection, ""},
       {{Store::file, std::nullopt}, "the Secret Service has no default collection to keep it in"}},
      {{SecretServiceState::locked, ""},
       {{Store::file, std::nullopt}, "the Secret Service's default collection is locked and would need a prompt"}},
  };
  for (const Case& c : cases) {
    // The reason is empty for the usable row, so its trace is blank.
    SCOPED_TRACE(c.expected.reason);
    EXPECT_EQ(chooseKeychain(c.check, bus), c.expected);
  }
}

TEST(KeychainChoiceTest, TheRecordedLocationRoundTripsAndJunkIsRefused) {
  const KeychainLocation onBus{Store::secretService, "unix:path=/tmp/dbus-x,guid=1"};
  EXPECT_EQ(encodeKeychainLocation(onBus), R"({"store":"secretService","sessionBus":"unix:path=/tmp/dbus-x,guid=1"})");
  EXPECT_EQ(decodeKeychainLocation(encodeKeychainLocation(onBus)), onBus);
  // A missing bus address is accepted and stays empty, unlike one of the wrong type below.
  EXPECT_EQ(decodeKeychainLocation(R"({"store":"secretService"})"),
            (KeychainLocation{Store::secretService, std::nullopt}));
  EXPECT_EQ(decodeKeychainLocation(encodeKeychainLocation({})), KeychainLocation{});
  // The last entry is refused for its numeric sessionBus even though the file store needs no bus.
  for (const char* junk : {"", "[]", R"({"store":"wallet"})", R"({"sessionBus":"x"})", R"({"store":1})",
                           R"({"store":"file","sessionBus":2})"}) {
    SCOPED_TRACE(junk);
    EXPECT_EQ(decodeKeychainLocation(junk), std::nullopt);
  }
}

}  // namespace
}  // namespace voltaro
