#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/Log.h"
#include "base/MainLoop.h"
#include "base/Time.h"

namespace voltaro {

// How many lines of one kind are written as they come, and how often a line
// then sums up the ones held back.
struct LogLimits {
  std::size_t linesAtOnce = 5;
  double summarySeconds = 60;
};

// Limits the log lines that outside callers can cause (a refused write, a
// connection), per kind: the first few of a kind are written, later ones are
// held back and counted, and once a minute one line repeats the latest of them
// with "(N more like this)", N being the lines held back since the last word.
// A kind that stays quiet for a whole minute starts afresh. The owner gives
// the time and writes the summaries when due; one thread only.
class LogLimiter {
 public:
  explicit LogLimiter(std::string category, LogLimits limits = {});
  // Writes the summaries still held, so no count goes untold.
  ~LogLimiter();
  LogLimiter(const LogLimiter&) = delete;
  LogLimiter& operator=(const LogLimiter&) = delete;

  void write(AbsoluteTime now, LogLevel level, std::string_view kind, std::string message);
  // When the next summary is due; none while nothing is held back.
  std::optional<AbsoluteTime> nextSummaryDue() const;
  void writeDueSummaries(AbsoluteTime now);

 private:
  struct Kind {
    AbsoluteTime minuteEnds = 0;
    std::size_t written = 0;
    bool isFlooded = false;  // the previous minute held lines back: no lines at once
    std::size_t held = 0;
    LogLevel level = LogLevel::defaultLevel;
    std::string latest;
  };
  void writeSummary(Kind& kind);

  std::string category_;
  LogLimits limits_;
  std::map<std::string, Kind, std::less<>> kinds_;
};

// A Logger for lines that outside callers cause, limited by a LogLimiter on
// the main loop's clock: the format text is the kind, and a summary is
// written by a task at its due time. Main thread only.
class LimitedLogger {
 public:
  LimitedLogger(MainLoop& loop, std::string category, LogLimits limits = {});
  ~LimitedLogger();
  LimitedLogger(const LimitedLogger&) = delete;
  LimitedLogger& operator=(const LimitedLogger&) = delete;

  template <typename... Args>
  void error(std::string_view format, const Args&... args) {
    write(LogLevel::error, format, args...);
  }
  template <typename... Args>
  void info(std::string_view format, const Args&... args) {
    write(LogLevel::info, format, args...);
  }
  template <typename... Args>
  void log(std::string_view format, const Args&... args) {
    write(LogLevel::defaultLevel, format, args...);
  }

 private:
  template <typename... Args>
  void write(LogLevel level, std::string_view format, const Args&... args) {
    take(level, format, formatLogLine(format, args...));
  }
  void take(LogLevel level, std::string_view format, std::string message);
  void scheduleSummary();

  MainLoop& loop_;  // non-owned
  LogLimiter limiter_;
  MainLoop::TaskId summaryTask_ = 0;
  AbsoluteTime summaryDue_ = 0;
  Lifetime lifetime_;
};

}  // namespace voltaro
