#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "alerts/NotificationCenter.h"
#include "base/MainLoop.h"

namespace voltaro {

// Notifications through org.freedesktop.Notifications on the session bus.
// Each identifier maps to the server's notification id, so posting it again
// replaces the notification and withdrawing it closes it. A server that
// answers counts as authorized, and stays so without asking again until its
// name changes owner; none answering counts as not determined. Bus calls
// are asynchronous, one at a time in the order they were asked for, on a
// connection the loop drives (SdBusWatch); replies arrive on the main thread.
class FreedesktopNotificationCenter final : public NotificationCenter {
 public:
  // `busAddress`: a D-Bus address, or none for the user's session bus.
  FreedesktopNotificationCenter(MainLoop& loop, std::optional<std::string> busAddress = std::nullopt,
                                std::string applicationName = "Voltaro");
  ~FreedesktopNotificationCenter() override;

  void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) override;
  void authorizationStatus(std::function<void(NotificationAuthorization)> done) override;
  void add(const UserNotification& notification, ErrorCallback done) override;
  void removeDelivered(const std::vector<std::string>& identifiers) override;
  // Freedesktop servers show every notification themselves; kept, never called.
  void setPresentationHandler(PresentationHandler handler) override;

 private:
  struct Bus;     // the connection and its loop watch
  struct Call;    // one method call, made when its turn comes
  struct Result;  // its reply: the notification id, or the error's text

  // Makes the call once the calls before it have been answered.
  void enqueue(std::function<Call()> prepare, std::function<void(const Result&)> finish);
  void startNext();
  void finished();

  MainLoop& loop_;  // non-owned
  std::shared_ptr<Bus> bus_;
  std::string applicationName_;
  std::map<std::string, std::uint32_t> serverIds_;
  std::deque<std::pair<std::function<Call()>, std::function<void(const Result&)>>> pending_;
  bool isCalling_ = false;
  PresentationHandler presentationHandler_;
  Lifetime lifetime_;
};

}  // namespace voltaro
