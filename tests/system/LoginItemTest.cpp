/*
 * Checks that the login item is turned on automatically at most once, from an installed copy only,
 * and that a path test tells installed copies apart. Each LoginItem is a temporary over the same
 * defaults and service, so every construction plays a new start of the app, and what carries over
 * is the stored key and the service's status.
 */
#include <gtest/gtest.h>

#include "system/InstalledCopy.h"
#include "system/LoginItem.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeLoginItemService.h"

namespace voltaro {
namespace {

using testing::FakeLoginItemService;

class LoginItemTest : public ::testing::Test {
 protected:
  MemoryUserDefaults defaults;
  FakeLoginItemService service;
  ScopedLogCapture logs;
};

TEST_F(LoginItemTest, TurnsOnOnceFromAnInstalledCopy) {
  LoginItem(service, defaults, true).turnOnOnce();
  EXPECT_EQ(defaults.boolValue(kDidTurnOnLoginItemKey), true);
  EXPECT_EQ(service.registerCalls, 1);
  EXPECT_TRUE(LoginItem(service, defaults, true).isEnabled());

  // Turned off by the user since: the next start leaves it off.
  LoginItem(service, defaults, true).setEnabled(false);
  LoginItem(service, defaults, true).turnOnOnce();
  EXPECT_EQ(service.registerCalls, 1);
  EXPECT_FALSE(LoginItem(service, defaults, true).isEnabled());
}

TEST_F(LoginItemTest, NotInstalledDoesNothingUntilInstalled) {
  LoginItem(service, defaults, false).turnOnOnce();
  // The key stays unwritten rather than false, so a later start from an installed copy still gets
  // its one attempt.
  EXPECT_EQ(defaults.value(kDidTurnOnLoginItemKey), std::nullopt);
  EXPECT_EQ(service.registerCalls, 0);
  LoginItem(service, defaults, true).turnOnOnce();
  EXPECT_EQ(service.registerCalls, 1);
}

TEST_F(LoginItemTest, FailedAttemptIsNotRepeated) {
  service.error = "Permission denied";
  LoginItem(service, defaults, true).turnOnOnce();
  EXPECT_TRUE(logs.sink().contains("LoginItem", LogLevel::error, "Couldn't change the login item: Permission denied"));
  // The key is stored even though registering failed, which is what keeps the next start from
  // trying again.
  EXPECT_EQ(defaults.boolValue(kDidTurnOnLoginItemKey), true);
  LoginItem(service, defaults, true).turnOnOnce();
  EXPECT_EQ(service.registerCalls, 1);
  EXPECT_FALSE(LoginItem(service, defaults, true).isEnabled());
}

TEST_F(LoginItemTest, OnlyEnabledCountsAsOn) {
  for (ServiceStatus status :
       {ServiceStatus::notRegistered, ServiceStatus::requiresApproval, ServiceStatus::notFound}) {
    service.currentStatus = status;
    EXPECT_FALSE(LoginItem(service, defaults, true).isEnabled());
  }
}

TEST(InstalledCopyTest, ExecutableMustLieInsideThePrefix) {
  struct Case {
    const char* executable;
    const char* prefix;
    bool expected;
  };
  // Paths are compared by whole components after `..` is resolved: /usr/localfoo shares only the
  // text of /usr/local, and /usr/local/../../home/x comes out as /home/x. The prefix itself and a
  // relative path do not count as inside.
  const Case cases[] = {
      {"/usr/local/bin/VoltaroMac", "/usr/local", true},
      {"/usr/local/bin/VoltaroMac", "/usr/local/", true},
      {"/usr/bin/VoltaroMac", "/usr", true},
      {"/home/x/voltaro/build/app/VoltaroMac", "/usr/local", false},
      {"/usr/localfoo/bin/VoltaroMac", "/usr/local", false},
      {"/usr/local/../../home/x/VoltaroMac", "/usr/local", false},
      {"/usr/local", "/usr/local", false},
      {"bin/VoltaroMac", "/usr/local", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(isInstalledCopy(c.executable, c.prefix), c.expected);
  }
}

}  // namespace
}  // namespace voltaro
