/*
 * Renders printf-style log lines and hands them to the process-wide sinks. Logger's templates turn
 * arguments into LogArg values, formatLogMessage puts them in place, and writeRecord passes the
 * finished record to each sink in turn. One mutex guards the sink list and stays held while sinks
 * write, so a sink must not log or call setLogSinks or logSinks itself.
 */
#include "base/Log.h"

#include <cstdio>
#include <mutex>

namespace voltaro {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold sinkMutex while they use the returned reference.
std::vector<std::shared_ptr<LogSink>>& sinkList() {
  static std::vector<std::shared_ptr<LogSink>> sinks{std::make_shared<StderrLogSink>()};
  return sinks;
}

// The argument's own type decides first: an integer prints in decimal even under "%s" or "%x".
// Only flags and doubles look at the conversion.
std::string renderArg(const LogArg& arg, char conversion, bool asBool, std::string_view specifier) {
  // A flag under "%{bool}d" or "%d" prints as 1 or 0, as the log lines are read.
  if (const auto* b = std::get_if<bool>(&arg)) {
    if (conversion == 's' && !asBool) return *b ? "true" : "false";
    return *b ? "1" : "0";
  }
  if (const auto* s = std::get_if<std::string>(&arg)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&arg)) return std::to_string(*i);
  const double value = std::get<double>(arg);
  if (conversion == 'f' || conversion == 'g' || conversion == 'e') {
    // Keep only the precision of the specifier ("%.1f").
    std::string format = "%";
    // Width and flags are dropped: "%8.2f" becomes "%.2f", so 3.14159 prints as "3.14".
    const auto dot = specifier.find('.');
    if (dot != std::string_view::npos) {
      std::size_t end = dot + 1;
      while (end < specifier.size() && specifier[end] >= '0' && specifier[end] <= '9') ++end;
      format += specifier.substr(dot, end - dot);
    }
    format += conversion;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format.c_str(), value);
    return buffer;
  }
  if (conversion == 'd' || conversion == 'i' || conversion == 'u') {
    // The cast cuts off the fraction: 2.9 prints as "2".
    return std::to_string(static_cast<std::int64_t>(value));
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace

// Arguments are used strictly in order. A specifier without one left prints nothing, and surplus
// arguments are ignored.
std::string formatLogMessage(std::string_view format, std::span<const LogArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool asBool = false;
    if (j < format.size() && format[j] == '{') {
      const auto close = format.find('}', j);
      if (close == std::string_view::npos) {
        // An unclosed brace leaves the rest of the format as literal text.
        out += format.substr(i);
        break;
      }
      // Other annotations, such as "{public}", are skipped without effect.
      asBool = format.substr(j + 1, close - j - 1) == "bool";
      j = close + 1;
    }
    // For "%{public}.1f" the specifier is ".1" and the conversion "f"; in "%ld" the "l" is passed
    // over.
    const std::size_t specifierStart = j;
    while (j < format.size() && std::string_view("0123456789.-+ #lhzjtq").find(format[j]) != std::string_view::npos) ++j;
    if (j >= format.size()) {
      // A format that ends inside a specifier keeps it as text, so "50%" stays "50%".
      out += format.substr(i);
      break;
    }
    const char conversion = format[j];
    if (next < args.size()) {
      out += renderArg(args[next++], conversion, asBool, format.substr(specifierStart, j - specifierStart));
    }
    i = j;
  }
  return out;
}

namespace detail {
void writeRecord(LogLevel level, std::string_view category, std::string message) {
  // Built before the lock is taken, so copying strings does not hold up other threads.
  const LogRecord record{std::string(kLogSubsystem), std::string(category), level, std::move(message)};
  std::lock_guard lock(sinkMutex());
  for (const auto& sink : sinkList()) sink->write(record);
}
}  // namespace detail

void setLogSinks(std::vector<std::shared_ptr<LogSink>> sinks) {
  std::lock_guard lock(sinkMutex());
  // Replaces the default stderr sink too; with an empty list, records go nowhere.
  sinkList() = std::move(sinks);
}

std::vector<std::shared_ptr<LogSink>> logSinks() {
  std::lock_guard lock(sinkMutex());
  // Returns a copy, whose shared pointers keep the sinks alive after the list is replaced.
  return sinkList();
}

void StderrLogSink::write(const LogRecord& record) {
  const char* level = record.level == LogLevel::error   ? "error"
                      : record.level == LogLevel::info  ? "info"
                      : record.level == LogLevel::debug ? "debug"
                                                        : "default";
  std::fprintf(stderr, "%s [%s:%s] %s\n", level, record.subsystem.c_str(), record.category.c_str(),
               record.message.c_str());
}

}  // namespace voltaro
