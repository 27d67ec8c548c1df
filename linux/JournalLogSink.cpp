/*
 * Sends log records to the systemd journal and installs the sinks the program logs through. Stderr
 * is installed in each case, while the journal joins it only if its socket exists at the time of
 * the call.
 */
#include "linux/JournalLogSink.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

#include <filesystem>

namespace voltaro {
namespace {

constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

int priority(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return LOG_ERR;
    case LogLevel::info:
      return LOG_INFO;
    case LogLevel::defaultLevel:
      return LOG_NOTICE;
    case LogLevel::debug:
      return LOG_DEBUG;
  }
  return LOG_NOTICE;
}

}  // namespace

std::shared_ptr<JournalLogSink> JournalLogSink::createIfPresent() {
  std::error_code error;
  // The overload with an error code doesn't throw, so a path that can't be examined counts as no
  // journal.
  if (!std::filesystem::exists(kJournalSocket, error)) return nullptr;
  return std::make_shared<JournalLogSink>();
}

void JournalLogSink::write(const LogRecord& record) {
  // Each format is followed by its value and the list must end in nullptr. The message is passed
  // as a value, so a percent sign in it is not read as a format.
  sd_journal_send("MESSAGE=%s", record.message.c_str(), "PRIORITY=%d", priority(record.level),
                  "VOLTARO_SUBSYSTEM=%s", record.subsystem.c_str(), "VOLTARO_CATEGORY=%s",
                  record.category.c_str(), "SYSLOG_IDENTIFIER=%s", record.subsystem.c_str(), nullptr);
}

void installStandardLogSinks() {
  std::vector<std::shared_ptr<LogSink>> sinks{std::make_shared<StderrLogSink>()};
  if (auto journal = JournalLogSink::createIfPresent()) sinks.push_back(std::move(journal));
  setLogSinks(std::move(sinks));
}

}  // namespace voltaro
