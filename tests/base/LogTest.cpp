/*
 * Runs format strings through formatLogMessage and checks the text that comes out, then logs
 * through a Logger and reads the records back from the memory sink of a ScopedLogCapture, which
 * has to be alive before the first message is logged.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

#include "testing/MemoryLogSink.h"

namespace voltaro {
namespace {

TEST(LogTest, FormatsSystemLogSpecifiersAsPlainText) {
  struct Case {
    const char* format;
    std::vector<LogArg> args;
    const char* expected;
  };
  // The specifier decides how a bool prints: 1 or 0 for %{bool}d, the word for %{public}s. A
  // doubled percent sign gives one, a lone one at the end stays, and a specifier with no argument
  // left gives empty text.
  const Case cases[] = {
      {"Couldn't run %{public}s: %{public}s", {std::string("/usr/bin/pmset"), std::string("No such file")},
       "Couldn't run /usr/bin/pmset: No such file"},
      {"Couldn't set the charge limit to %ld: accepted %{bool}d, now %ld", {std::int64_t{85}, true, std::int64_t{80}},
       "Couldn't set the charge limit to 85: accepted 1, now 80"},
      {"Level %ld%%, on power %{bool}d", {std::int64_t{19}, false}, "Level 19%, on power 0"},
      {"flag %{public}s", {true}, "flag true"},
      {"rate %.1f%%/h", {12.345}, "rate 12.3%/h"},
      {"missing %{public}s", {}, "missing "},
      {"100%", {}, "100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatLogMessage(c.format, c.args), c.expected);
  }
}

TEST(LogTest, LoggerSendsSubsystemCategoryAndLevelToTheSinks) {
  ScopedLogCapture capture;
  const Logger log("MacModel");
  log.error("Couldn't save %{public}s: %{public}s", "Snapshot.json", std::string("Disk full"));
  log.info("connected %ld", 2);
  log.log("decided %{bool}d", true);

  const auto records = capture.sink().records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (LogRecord{"Voltaro", "MacModel", LogLevel::error, "Couldn't save Snapshot.json: Disk full"}));
  EXPECT_EQ(records[1].level, LogLevel::info);
  EXPECT_EQ(records[1].message, "connected 2");
  // A message logged with log(), which names no level, arrives as defaultLevel.
  EXPECT_TRUE(capture.sink().contains("MacModel", LogLevel::defaultLevel, "decided 1"));
}

}  // namespace
}  // namespace voltaro
