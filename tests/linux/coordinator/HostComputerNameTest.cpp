/*
 * Checks how a display name is taken from the text of a machine-info file, first on literal
 * strings and then through a real file in a temporary home, where a missing file or an empty value
 * gives the result of gethostname() instead.
 */
#include "linux/coordinator/HostComputerName.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

TEST(HostComputerName, PrettyHostNameFromMachineInfo) {
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"PRETTY_HOSTNAME=\"Ada's Laptop\"\nCHASSIS=laptop\n", "Ada's Laptop"},
      {"CHASSIS=laptop\nPRETTY_HOSTNAME='Work \"box\"'", "Work \"box\""},
      {"PRETTY_HOSTNAME=plain\\ name", "plain name"},
      {"PRETTY_HOSTNAME=", std::nullopt},
      {"# PRETTY_HOSTNAME=commented\nICON_NAME=computer", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(prettyHostName(c.text), c.expected);
  }
}

TEST(HostComputerName, FallsBackToTheHostName) {
  testing::TempHome home;
  const auto file = home.path() / "machine-info";
  testing::writeTextFile(file, "PRETTY_HOSTNAME=\"Desk Linux\"\n");
  EXPECT_EQ(HostComputerName(file).name(), "Desk Linux");

  char host[256] = {};
  // Passing one byte less than the zeroed buffer holds keeps the last byte zero, so the name stays
  // terminated even if gethostname() cuts it short.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(HostComputerName(home.path() / "missing").name(), std::string(host));
  testing::writeTextFile(file, "PRETTY_HOSTNAME=\n");
  EXPECT_EQ(HostComputerName(file).name(), std::string(host));
}

}  // namespace
}  // namespace voltaro
