/*
 * Plays the notification service for code that expects its answers later. A request is recorded
 * immediately, but its callback is posted to the main loop, so a test must run the loop before
 * looking at the outcome. The public knobs choose the answers.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "alerts/NotificationCenter.h"
#include "base/MainLoop.h"

namespace voltaro::testing {

// Records what was posted and withdrawn; answers through the loop, never
// inside the call, like the real services.
class FakeNotificationCenter final : public NotificationCenter {
 public:
  explicit FakeNotificationCenter(MainLoop& loop) : loop_(loop) {}

  // Knobs.
  NotificationAuthorization status = NotificationAuthorization::authorized;
  // Decides both callback arguments: empty means granted with no error, while a text means refused
  // with that text.
  std::optional<std::string> authorizationError;
  std::optional<std::string> addError;

  // What happened.
  int authorizationRequests = 0;
  int statusQueries = 0;
  std::vector<UserNotification> added;
  std::vector<std::vector<std::string>> removals;  // one entry per call
  PresentationHandler presentationHandler;

  void requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) override {
    ++authorizationRequests;
    // The lambda captures this, so the fake must still exist when the loop runs it. The knob is
    // read at that moment, so a change made between the request and the loop's turn affects the
    // answer.
    loop_.post([this, done = std::move(done)] { done(!authorizationError, authorizationError); });
  }
  void authorizationStatus(std::function<void(NotificationAuthorization)> done) override {
    ++statusQueries;
    loop_.post([this, done = std::move(done)] { done(status); });
  }
  void add(const UserNotification& notification, ErrorCallback done) override {
    // Recorded even when addError is set: presence here means the add was requested, not that it
    // succeeded.
    added.push_back(notification);
    loop_.post([this, done = std::move(done)] {
      // The callback may be empty, and calling an empty std::function throws.
      if (done) done(addError);
    });
  }
  void removeDelivered(const std::vector<std::string>& identifiers) override { removals.push_back(identifiers); }
  void setPresentationHandler(PresentationHandler handler) override { presentationHandler = std::move(handler); }

  // Lists identifiers in the order of posting, repeats included. Later removals do not shorten it.
  std::vector<std::string> addedIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& n : added) ids.push_back(n.identifier);
    return ids;
  }

 private:
  MainLoop& loop_;  // non-owned
};

}  // namespace voltaro::testing
