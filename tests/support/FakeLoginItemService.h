/*
 * Simulates registering and removing a login item by switching one status between enabled and
 * notRegistered, with a shared error text that makes both operations fail.
 */
#pragma once

#include <string>

#include "system/LoginItem.h"

namespace voltaro::testing {

// A login-item registration held in memory; `error` makes changes fail.
class FakeLoginItemService final : public LoginItemService {
 public:
  ServiceStatus status() const override { return currentStatus; }
  Status registerItem() override {
    // Counted before the error check, so failed attempts are included.
    ++registerCalls;
    // Returning here leaves currentStatus as it was, so a failed change is not visible through
    // status().
    if (!error.empty()) return Status::failure(error);
    currentStatus = ServiceStatus::enabled;
    return Status::success();
  }
  Status unregisterItem() override {
    ++unregisterCalls;
    if (!error.empty()) return Status::failure(error);
    currentStatus = ServiceStatus::notRegistered;
    return Status::success();
  }
  void openApprovalSettings() override { ++openSettingsCalls; }

  // Public so that a test can also set a status that neither operation produces.
  ServiceStatus currentStatus = ServiceStatus::notRegistered;
  std::string error;
  int registerCalls = 0;
  int unregisterCalls = 0;
  int openSettingsCalls = 0;
};

}  // namespace voltaro::testing
