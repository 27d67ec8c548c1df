#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "linux/loopback/LoopbackFrames.h"

namespace voltaro {

// The central's side of the loopback link, blocking with a timeout: for
// voltaro-phone and the tests. Notifications that arrive while an answer is
// awaited are kept for nextNotification.
class LoopbackCentral {
 public:
  static constexpr std::size_t kReadPieceInBytes = 182;
  static constexpr std::size_t kWritePieceInBytes = 180;

  // None when nothing listens there.
  static std::unique_ptr<LoopbackCentral> connect(const std::filesystem::path& socketPath,
                                                  int timeoutMilliseconds = 5000);
  // The same, with why it failed: nothing listens there (no hub runs), or the
  // connection was refused.
  static std::variant<std::unique_ptr<LoopbackCentral>, std::string> open(const std::filesystem::path& socketPath,
                                                                          int timeoutMilliseconds = 5000);
  ~LoopbackCentral();
  LoopbackCentral(const LoopbackCentral&) = delete;
  LoopbackCentral& operator=(const LoopbackCentral&) = delete;

  // Run between short waits, in tests where the hub shares this thread.
  std::function<void()> pump;

  // The answer to one request; none on a timeout, a closed link or a stray frame.
  std::optional<loopback::Answer> request(const loopback::CentralFrame& frame);
  // A long read: pieces of at most 182 bytes at growing offsets until one is
  // short. The first failing result ends it.
  struct ReadOutcome {
    AttResult result = AttResult::success;
    loopback::Bytes value;
  };
  std::optional<ReadOutcome> readWhole(const Uuid& characteristic);
  // One batch of writes of at most 180 bytes each.
  std::optional<AttResult> writeInPieces(const Uuid& characteristic, const loopback::Bytes& value);
  std::optional<loopback::Notification> nextNotification(int timeoutMilliseconds);

  // Raw bytes, for tests of broken centrals.
  bool sendBytes(const loopback::Bytes& bytes);
  // True once the hub has closed the link (waits up to the timeout).
  bool waitForClose();

 private:
  LoopbackCentral(int fd, int timeoutMilliseconds) : fd_(fd), timeoutMilliseconds_(timeoutMilliseconds) {}
  // Reads what is there into frames; false when the link is gone or broken.
  bool receiveFor(int milliseconds);

  int fd_;
  int timeoutMilliseconds_;
  bool closed_ = false;
  loopback::FrameReader reader_;
  std::deque<loopback::Answer> answers_;
  std::deque<loopback::Notification> notifications_;
};

}  // namespace voltaro
