/*
 * Checks how AccessoryToolRunner redirects the reader's two command lines to tools in a folder,
 * and how that folder is chosen. The runner wraps a fake that records the requests reaching it, so
 * the tests can compare what was asked with what would be launched.
 */
#include "linux/accessories/AccessoryToolRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "accessories/MacAccessories.h"
#include "tests/support/FakeProcessRunner.h"

namespace voltaro {
namespace {

TEST(AccessoryToolRunnerTest, AnswersTheReaderCommandLinesFromTheFolder) {
  FakeProcessRunner inner;
  // The power listing tool gets no answer, so running it ends in the launch error expected below.
  inner.answerOutput("/opt/voltaro/tools/voltaro-bt-profiler", "{}");
  AccessoryToolRunner runner(inner, "/opt/voltaro/tools");

  EXPECT_EQ(runner.run(MacAccessories::profilerRequest()).output, "{}");
  const auto listing = runner.run(MacAccessories::powerListingRequest());
  EXPECT_EQ(listing.launchError, "No such file or directory (/opt/voltaro/tools/voltaro-power-listing)");
  // Any other command line goes through untouched, the same executable included.
  const ProcessRequest other{"/usr/bin/pmset", {"-g"}};
  runner.run(other);

  const auto requests = inner.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Starting from the original request and replacing just the executable proves that the rest of
  // it passes through unchanged.
  auto expected = MacAccessories::profilerRequest();
  expected.executable = "/opt/voltaro/tools/voltaro-bt-profiler";
  EXPECT_EQ(requests[0], expected);
  expected = MacAccessories::powerListingRequest();
  expected.executable = "/opt/voltaro/tools/voltaro-power-listing";
  EXPECT_EQ(requests[1], expected);
  EXPECT_EQ(requests[2], other);
}

TEST(AccessoryToolRunnerTest, TheEnvironmentOverridesTheBuiltInFolder) {
  const char* saved = std::getenv("VOLTARO_TOOLS_DIR");
  // Copied at once, because changing the environment may invalidate the pointer from getenv; later
  // `saved` serves just as a null check.
  const std::string previous = saved ? saved : "";
  ::unsetenv("VOLTARO_TOOLS_DIR");
  const auto builtIn = accessoryToolsFolder();
  EXPECT_TRUE(builtIn.is_absolute());
  ::setenv("VOLTARO_TOOLS_DIR", "/tmp/voltaro-tools", 1);
  EXPECT_EQ(accessoryToolsFolder(), "/tmp/voltaro-tools");
  ::setenv("VOLTARO_TOOLS_DIR", "", 1);
  EXPECT_EQ(accessoryToolsFolder(), builtIn) << "empty means unset";
  if (saved) {
    ::setenv("VOLTARO_TOOLS_DIR", previous.c_str(), 1);
  } else {
    ::unsetenv("VOLTARO_TOOLS_DIR");
  }
}

}  // namespace
}  // namespace voltaro
