/*
 * Collects log records under one mutex, so a test can read them while other threads still log;
 * readers get copies. The capture swaps the global sink list on construction and puts the saved
 * one back on destruction, so nested captures must end in reverse order.
 */
#include "testing/MemoryLogSink.h"

namespace voltaro {

void MemoryLogSink::write(const LogRecord& record) {
  std::lock_guard lock(mutex_);
  records_.push_back(record);
}

std::vector<LogRecord> MemoryLogSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> MemoryLogSink::messages(std::string_view category) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const auto& record : records_) {
    if (record.category == category) result.push_back(record.message);
  }
  return result;
}

bool MemoryLogSink::contains(std::string_view category, LogLevel level, std::string_view message) const {
  std::lock_guard lock(mutex_);
  for (const auto& record : records_) {
    if (record.category == category && record.level == level && record.message == message) return true;
  }
  return false;
}

void MemoryLogSink::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

// The old sinks are saved before the body replaces them, or there would be nothing to restore.
ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<MemoryLogSink>()), previous_(logSinks()) {
  setLogSinks({sink_});
}

ScopedLogCapture::~ScopedLogCapture() { setLogSinks(std::move(previous_)); }

}  // namespace voltaro
