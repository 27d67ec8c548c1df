/*
 * Writes the first lines of each kind, holds and counts later ones, and sums them up in one line
 * when the period ends. LogLimiter keeps the counts per kind and is told the time; LimitedLogger
 * feeds it the loop's clock and keeps at most one task posted, for the earliest summary due.
 */
#include "base/LogLimiter.h"

#include <algorithm>

namespace voltaro {

LogLimiter::LogLimiter(std::string category, LogLimits limits) : category_(std::move(category)), limits_(limits) {}

LogLimiter::~LogLimiter() {
  for (auto& [text, kind] : kinds_) writeSummary(kind);
}

void LogLimiter::write(AbsoluteTime now, LogLevel level, std::string_view kindText, std::string message) {
  auto found = kinds_.find(kindText);
  if (found == kinds_.end()) found = kinds_.emplace(std::string(kindText), Kind{}).first;
  Kind& kind = found->second;
  // A kind with held lines is not reset here even when its time is up, since that would lose the
  // count; writeDueSummaries must report it first.
  if (kind.held == 0 && now >= kind.minuteEnds) {
    // Its minute ended with nothing held back: the kind starts afresh.
    kind.isFlooded = false;
    kind.written = 0;
    kind.minuteEnds = now + limits_.summarySeconds;
  }
  // With a limit of 5, seven quick lines give five written and two held, later told as "(2 more
  // like this)".
  if (!kind.isFlooded && kind.written < limits_.linesAtOnce) {
    ++kind.written;
    detail::writeRecord(level, category_, std::move(message));
    return;
  }
  ++kind.held;
  kind.level = level;
  kind.latest = std::move(message);
}

std::optional<AbsoluteTime> LogLimiter::nextSummaryDue() const {
  std::optional<AbsoluteTime> due;
  for (const auto& [text, kind] : kinds_) {
    if (kind.held > 0) due = std::min(due.value_or(kind.minuteEnds), kind.minuteEnds);
  }
  return due;
}

void LogLimiter::writeDueSummaries(AbsoluteTime now) {
  for (auto& [text, kind] : kinds_) {
    if (kind.held == 0 || now < kind.minuteEnds) continue;
    writeSummary(kind);
    // Lines in the next minute are held back too, until a minute stays quiet.
    kind.isFlooded = true;
    kind.minuteEnds = now + limits_.summarySeconds;
  }
}

void LogLimiter::writeSummary(Kind& kind) {
  if (kind.held == 0) return;
  detail::writeRecord(kind.level, category_, kind.latest + " (" + std::to_string(kind.held) + " more like this)");
  kind.held = 0;
  kind.latest.clear();
}

LimitedLogger::LimitedLogger(MainLoop& loop, std::string category, LogLimits limits)
    : loop_(loop), limiter_(std::move(category), limits) {}

// Only the task is cancelled; lines still held are written when `limiter_` is destroyed.
LimitedLogger::~LimitedLogger() { loop_.cancel(summaryTask_); }

void LimitedLogger::take(LogLevel level, std::string_view format, std::string message) {
  limiter_.write(loop_.now(), level, format, std::move(message));
  scheduleSummary();
}

void LimitedLogger::scheduleSummary() {
  const auto due = limiter_.nextSummaryDue();
  // The pending task already fits, so further held lines do not post it again.
  if (summaryTask_ != 0 && due == summaryDue_) return;
  loop_.cancel(summaryTask_);
  summaryTask_ = 0;
  if (!due) return;
  summaryDue_ = *due;
  summaryTask_ = loop_.post(lifetime_.guard([this] {
    // Cleared first, so scheduleSummary does not take this running task for a pending one and
    // posts the next if lines are still held.
    summaryTask_ = 0;
    limiter_.writeDueSummaries(loop_.now());
    scheduleSummary();
  }),
                            *due - loop_.now());
}

}  // namespace voltaro
