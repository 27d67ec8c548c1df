#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"

namespace voltaro {

// Keeps every record in memory so tests can read what was logged.
class MemoryLogSink final : public LogSink {
 public:
  void write(const LogRecord& record) override;

  std::vector<LogRecord> records() const;
  // Messages of one category, in order.
  std::vector<std::string> messages(std::string_view category) const;
  bool contains(std::string_view category, LogLevel level, std::string_view message) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
};

// Routes all logging to a memory sink for its lifetime, then restores the sinks.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  MemoryLogSink& sink() { return *sink_; }

 private:
  std::shared_ptr<MemoryLogSink> sink_;
  std::vector<std::shared_ptr<LogSink>> previous_;
};

}  // namespace voltaro
