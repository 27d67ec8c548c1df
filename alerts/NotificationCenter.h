#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace voltaro {

enum class NotificationAuthorization { notDetermined, denied, authorized, provisional };

// One notification, delivered at once.
struct UserNotification {
  std::string identifier;  // posting the same identifier again replaces it
  std::string title;
  std::string body;
  bool playsDefaultSound = true;

  bool operator==(const UserNotification&) const = default;
};

// How a notification that arrives while the application is in front is shown.
struct PresentationOptions {
  bool banner = false;
  bool list = false;
  bool sound = false;

  bool operator==(const PresentationOptions&) const = default;
};

// The desktop's notification service. All calls and all callbacks happen on
// the main thread; callbacks never run inside the call that takes them.
// Errors are localized descriptions for the log.
class NotificationCenter {
 public:
  using ErrorCallback = std::function<void(std::optional<std::string> error)>;
  // Asked for a notification arriving in the foreground; answers through `answer`.
  using PresentationHandler =
      std::function<void(const UserNotification& notification, std::function<void(PresentationOptions)> answer)>;

  virtual ~NotificationCenter() = default;

  // Asks the user (or the service) to allow alerts with sound; `granted` is
  // false when it was refused or could not be asked, `error` set for the latter.
  virtual void requestAuthorization(std::function<void(bool granted, std::optional<std::string> error)> done) = 0;
  // Whether posting may show anything now.
  virtual void authorizationStatus(std::function<void(NotificationAuthorization)> done) = 0;
  // Posts or replaces the notification; `done` gets the error, if any.
  virtual void add(const UserNotification& notification, ErrorCallback done) = 0;
  // Removes delivered notifications; unknown identifiers are ignored.
  virtual void removeDelivered(const std::vector<std::string>& identifiers) = 0;
  // Replaces the foreground handler; a service without a foreground notion never calls it.
  virtual void setPresentationHandler(PresentationHandler handler) = 0;
};

}  // namespace voltaro
