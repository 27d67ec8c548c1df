/*
 * Stands in for the helper's connector and lets a test drive both ends of the exchange. Each
 * connection it hands out writes into lists held by the connector, so requests from successive
 * connections share one queue. A request waits there until the test answers it, oldest first;
 * connect() must have run before the test can end a connection.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/HelperConnection.h"

namespace voltaro::testing {

// Records connections and requests; the test answers the outstanding request
// with reply() or fail(), or ends the connection with invalidateConnection().
class FakeHelperConnector final : public HelperConnector {
 public:
  struct Pending {
    std::function<void(bool)> onReply;
    std::function<void(const std::string&)> onError;
  };

  class Connection final : public HelperConnection {
   public:
    explicit Connection(FakeHelperConnector& owner) : owner_(owner) {}
    void setLowPowerMode(bool on, std::function<void(bool)> onReply,
                         std::function<void(const std::string&)> onError) override {
      // The value and its callbacks go into separate lists: requests keeps the full history, while
      // pending shrinks as answers are given.
      owner_.requests.push_back(on);
      owner_.pending.push_back({std::move(onReply), std::move(onError)});
    }
    // Only counts. Requests still waiting stay in the queue, and onInvalidated is not called.
    void invalidate() override { ++owner_.invalidateCalls; }

   private:
    // A reference, so the connector has to outlive the connections it made.
    FakeHelperConnector& owner_;
  };

  std::unique_ptr<HelperConnection> connect(std::function<void()> invalidated) override {
    ++connectCalls;
    // A later connect() replaces this callback, so invalidateConnection() reaches only the newest
    // caller.
    onInvalidated = std::move(invalidated);
    return std::make_unique<Connection>(*this);
  }

  // Answers the oldest outstanding request.
  void reply(bool value) { take().onReply(value); }
  void fail(const std::string& error) { take().onError(error); }
  void invalidateConnection() { onInvalidated(); }

  std::vector<bool> requests;
  std::vector<Pending> pending;
  std::function<void()> onInvalidated;
  int connectCalls = 0;
  int invalidateCalls = 0;

 private:
  // Needs a waiting request, since front() on an empty vector is undefined. The entry leaves the
  // queue before its callback runs, so a callback may send another request without disturbing the
  // one being answered.
  Pending take() {
    Pending first = std::move(pending.front());
    pending.erase(pending.begin());
    return first;
  }
};

}  // namespace voltaro::testing
