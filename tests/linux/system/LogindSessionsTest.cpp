/*
 * Checks that a user counts as present only with a logind session that is both active and local,
 * using a fake logind on a private bus. Sessions are added for several users, each user is
 * checked, and then one session is changed to show that the answer follows it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "linux/system/LogindSessions.h"
#include "tests/linux/system/FakeLogind.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

TEST(LogindSessionsTest, OnlyAnActiveLocalSessionOfTheUserCounts) {
  testing::TempHome home;
  {
    testing::FakeLogind logind(home.path());
    ASSERT_TRUE(logind.started());
    ASSERT_TRUE(logind.addSession("c1", 1000, true));
    ASSERT_TRUE(logind.addSession("c2", 1001, false));
    ASSERT_TRUE(logind.addSession("c3", 1002, true, true));
    // User 1004 has an inactive session first and an active one second, so the search must not
    // stop at c4.
    ASSERT_TRUE(logind.addSession("c4", 1004, false));
    ASSERT_TRUE(logind.addSession("c5", 1004, true));
    struct Case {
      const char* name;
      uid_t uid;
      std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"active and local", 1000, std::nullopt},
        {"in the background of its seat", 1001, "user 1001 has no active local session"},
        {"remote", 1002, "user 1002 has no active local session"},
        {"no session", 1003, "user 1003 has no active local session"},
        {"one of several sessions is enough", 1004, std::nullopt},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(checkActiveLocalSession(c.uid), c.refusal);
    }
    // The same session that passed above now fails, so the earlier answer was not kept.
    ASSERT_TRUE(logind.setFlag("c1", "Active", false));
    EXPECT_EQ(checkActiveLocalSession(1000), "user 1000 has no active local session");
  }
  // Without logind nobody passes.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (home.path() / "no-bus").string()).c_str(), 1);
  const auto refusal = checkActiveLocalSession(1000);
  ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  ASSERT_TRUE(refusal.has_value());
  // A failed lookup is a refusal too, worded differently from "no active local session".
  EXPECT_EQ(refusal->rfind("couldn't ", 0), 0u) << *refusal;
}

}  // namespace
}  // namespace voltaro
