#pragma once

#include <string_view>

#include "base/Log.h"
#include "base/Status.h"
#include "base/UserDefaults.h"
#include "system/ServiceStatus.h"

namespace voltaro {

inline constexpr std::string_view kDidTurnOnLoginItemKey = "didTurnOnLoginItem";

// The application's registration to open at login. Main thread; synchronous.
class LoginItemService {
 public:
  virtual ~LoginItemService() = default;
  virtual ServiceStatus status() const = 0;
  virtual Status registerItem() = 0;
  virtual Status unregisterItem() = 0;
  // Shows the user where login items are approved.
  virtual void openApprovalSettings() = 0;
};

// Opens the application at login: once by itself on the first start of an
// installed copy, then as the user chooses. Main thread.
class LoginItem {
 public:
  // `isInstalled`: this copy is the installed one (see isInstalledCopy).
  LoginItem(LoginItemService& service, UserDefaults& defaults, bool isInstalled)
      : service_(service), defaults_(defaults), isInstalled_(isInstalled) {}

  ServiceStatus status() const { return service_.status(); }
  bool isInstalled() const { return isInstalled_; }
  bool isEnabled() const { return status() == ServiceStatus::enabled; }
  void setEnabled(bool enabled);
  // Shows the user where the login item is approved.
  void openApprovalSettings() { service_.openApprovalSettings(); }
  // The first-run rule, called once at start.
  void turnOnOnce();

 private:
  LoginItemService& service_;  // non-owned
  UserDefaults& defaults_;     // non-owned
  bool isInstalled_;
  Logger log_{"LoginItem"};
};

}  // namespace voltaro
