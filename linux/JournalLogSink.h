#pragma once

#include <memory>

#include "base/Log.h"

namespace voltaro {

// Sends records to the systemd journal with the subsystem and category as
// structured fields (VOLTARO_SUBSYSTEM, VOLTARO_CATEGORY).
class JournalLogSink final : public LogSink {
 public:
  // None when no journal listens on this machine.
  static std::shared_ptr<JournalLogSink> createIfPresent();
  void write(const LogRecord& record) override;
};

// The application's sinks: stderr, plus the journal when present.
void installStandardLogSinks();

}  // namespace voltaro
