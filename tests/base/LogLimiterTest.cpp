/*
 * Drives a rate-limited logger with a manual clock and reads what reaches a captured sink. Five
 * lines of one kind pass in a minute; the rest are held and counted, then reported in one summary
 * when the minute ends. A minute that held lines keeps the limit closed for the next one, and a
 * quiet minute opens it again. Time moves only through advance, so a summary appears during that
 * call or when the logger is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/LogLimiter.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kStart = 800000000;

class LogLimiterTest : public ::testing::Test {
 protected:
  // The order matters: log_ is destroyed first and may then write a last summary, which needs both
  // the loop and the capture alive.
  ScopedLogCapture capture_;
  ManualLoop loop_{kStart};
  std::unique_ptr<LimitedLogger> log_ = std::make_unique<LimitedLogger>(loop_, "HubBroadcaster");
};

TEST_F(LogLimiterTest, AFloodIsAFewLinesThenOneSummaryAMinute) {
  struct Case {
    const char* name;
    int linesAtATime;
    int everySeconds;
    int forSeconds;
    std::vector<std::size_t> expected;  // lines written in each minute
  };
  // 5 000 at once give five lines and a summary, so 6. At 100 a second the later minutes hold
  // everything and give just their summary; the last comes at 180 seconds, still counted in the
  // third minute. At 6 a minute the lines at 0 to 40 seconds pass and the one at 50 is held, which
  // again makes 6.
  const Case cases[] = {
      {"5 000 at once", 5000, 1, 1, {6, 0, 0, 0}},
      {"100 a second for three minutes", 100, 1, 180, {6, 1, 1, 0}},
      {"6 a minute", 1, 10, 240, {6, 1, 1, 1}},
      {"3 a minute stay under the limit", 1, 20, 240, {3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lets the previous case's timers run out; the new logger then starts with fresh limits, and
    // clearing comes last so that nothing from before is counted.
    loop_.advance(3600);
    log_ = std::make_unique<LimitedLogger>(loop_, "HubBroadcaster");
    capture_.sink().clear();
    std::vector<std::size_t> perMinute(4, 0);
    std::size_t seen = 0;
    for (int second = 0; second < 240; ++second) {
      if (second < c.forSeconds && second % c.everySeconds == 0) {
        for (int i = 0; i < c.linesAtATime; ++i) log_->error("Ignoring a report: %{public}s", "it doesn't open");
      }
      loop_.advance(1);  // what falls due in this second is counted in its minute
      const std::size_t lines = capture_.sink().records().size();
      // The sink keeps growing, so only the lines added during this second are counted.
      perMinute[static_cast<std::size_t>(second / 60)] += lines - seen;
      seen = lines;
    }
    EXPECT_EQ(perMinute, c.expected);
  }
}

TEST_F(LogLimiterTest, TheSummaryCarriesTheCountAndTheLatestLine) {
  // Both texts share one format string and so count as one kind, though their arguments differ.
  // The last of the 5000 is the sole "malformed", which the summary must show.
  for (int i = 0; i < 5000; ++i) log_->error("Ignoring a report: %{public}s", i < 4999 ? "too old" : "malformed");
  EXPECT_EQ(capture_.sink().records().size(), 5u);
  // Just short of the minute nothing may appear; the remaining 0.1 seconds bring the summary.
  loop_.advance(59.9);
  EXPECT_EQ(capture_.sink().records().size(), 5u);
  loop_.advance(0.1);
  const auto records = capture_.sink().records();
  ASSERT_EQ(records.size(), 6u);
  // 5000 lines less the 5 written leave 4995, and the summary keeps the level of the lines it
  // stands for.
  EXPECT_EQ(records.back(), (LogRecord{"Voltaro", "HubBroadcaster", LogLevel::error,
                                       "Ignoring a report: malformed (4995 more like this)"}));
}

TEST_F(LogLimiterTest, KindsAreLimitedApartAndAQuietMinuteStartsAfresh) {
  for (int i = 0; i < 100; ++i) log_->info("A central connected");
  log_->error("Couldn't accept a central: %{public}s", "Too many open files");
  // Five lines of the first kind and one of the second; the 95 held ones don't use up the other
  // kind's allowance.
  EXPECT_EQ(capture_.sink().messages("HubBroadcaster").size(), 6u) << "another kind is not held back";
  EXPECT_EQ(capture_.sink().messages("HubBroadcaster").back(), "Couldn't accept a central: Too many open files");

  loop_.advance(60);  // the summary
  EXPECT_EQ(capture_.sink().messages("HubBroadcaster").back(), "A central connected (95 more like this)");
  loop_.advance(30);
  log_->info("A central connected");  // held: the flood's next minute
  // Completes the minute that began at the last summary, not one begun by the held line, so the
  // count of 1 appears now.
  loop_.advance(30);
  EXPECT_EQ(capture_.sink().messages("HubBroadcaster").back(), "A central connected (1 more like this)");
  loop_.advance(60);  // a quiet minute
  capture_.sink().clear();
  for (int i = 0; i < 7; ++i) log_->info("A central connected");
  // Five of the seven pass again, which shows that the quiet minute reset the limit.
  EXPECT_EQ(capture_.sink().messages("HubBroadcaster").size(), 5u);
}

TEST_F(LogLimiterTest, HeldLinesAreCountedWhenTheLoggerGoes) {
  for (int i = 0; i < 8; ++i) log_->info("A central disconnected");
  // Destroying the logger writes the summary at once, for 8 - 5 = 3 held lines, without waiting
  // for the minute.
  log_.reset();
  EXPECT_EQ(capture_.sink().messages("HubBroadcaster").back(), "A central disconnected (3 more like this)");
  // The summary's timer must go with the logger, or the loop would later call into a destroyed
  // object.
  EXPECT_EQ(loop_.pendingTasks(), 0u);
}

}  // namespace
}  // namespace voltaro
