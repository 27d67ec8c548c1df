#pragma once

#include <functional>
#include <memory>
#include <string>

namespace voltaro {

// One connection to the privileged helper. Created, used and dropped on the
// main thread; its callbacks are delivered there too, never inside the call
// that caused them.
class HelperConnection {
 public:
  virtual ~HelperConnection() = default;

  // Asks the helper to turn Low Power Mode on (true) or off. Exactly one of
  // `onReply` (the helper's answer: true = the tool exited with status 0) or
  // `onError` (the helper could not be reached; the error's description) follows.
  virtual void setLowPowerMode(bool on, std::function<void(bool)> onReply,
                               std::function<void(const std::string&)> onError) = 0;
  // Ends the connection; no callback follows.
  virtual void invalidate() = 0;
};

// Makes connections to the helper's service.
class HelperConnector {
 public:
  virtual ~HelperConnector() = default;
  // `onInvalidated` runs on the main thread when the connection ends by itself
  // (the helper went away or refused us).
  virtual std::unique_ptr<HelperConnection> connect(std::function<void()> onInvalidated) = 0;
};

}  // namespace voltaro
