#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace voltaro {

inline constexpr std::string_view kLogSubsystem = "Voltaro";

// debug: details a developer looks for, beside the one info line per event.
enum class LogLevel { error, info, defaultLevel, debug };

struct LogRecord {
  std::string subsystem;
  std::string category;
  LogLevel level = LogLevel::defaultLevel;
  std::string message;

  bool operator==(const LogRecord&) const = default;
};

// Receives every record; called from any thread, one record at a time.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(const LogRecord& record) = 0;
};

using LogArg = std::variant<std::string, std::int64_t, double, bool>;

// Renders a format in the system log's style ("%{public}s", "%ld",
// "%{bool}d", "%.1f", "%%") as plain text with the arguments in place.
std::string formatLogMessage(std::string_view format, std::span<const LogArg> args);

namespace detail {
template <typename T>
LogArg toLogArg(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else {
    return std::string(std::string_view(value));
  }
}
void writeRecord(LogLevel level, std::string_view category, std::string message);
}  // namespace detail

// The text of a format with its arguments in place.
template <typename... Args>
std::string formatLogLine(std::string_view format, const Args&... args) {
  const LogArg list[] = {LogArg(), detail::toLogArg(args)...};
  return formatLogMessage(format, std::span(list).subspan(1));
}

// One logger per component, named after it ("MacModel", "HubBroadcaster"...).
class Logger {
 public:
  explicit Logger(std::string category) : category_(std::move(category)) {}

  template <typename... Args>
  void error(std::string_view format, const Args&... args) const {
    write(LogLevel::error, format, args...);
  }
  template <typename... Args>
  void info(std::string_view format, const Args&... args) const {
    write(LogLevel::info, format, args...);
  }
  // The default level: decisions.
  template <typename... Args>
  void log(std::string_view format, const Args&... args) const {
    write(LogLevel::defaultLevel, format, args...);
  }

  template <typename... Args>
  void debug(std::string_view format, const Args&... args) const {
    write(LogLevel::debug, format, args...);
  }

  const std::string& category() const { return category_; }

 private:
  template <typename... Args>
  void write(LogLevel level, std::string_view format, const Args&... args) const {
    detail::writeRecord(level, category_, formatLogLine(format, args...));
  }

  std::string category_;
};

// The process-wide sinks. Until set, records go to stderr.
void setLogSinks(std::vector<std::shared_ptr<LogSink>> sinks);
std::vector<std::shared_ptr<LogSink>> logSinks();

class StderrLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;
};

}  // namespace voltaro
