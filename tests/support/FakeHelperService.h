#pragma once

#include <string>

#include "system/HelperService.h"

namespace voltaro::testing {

// A helper service whose status the test sets; registering moves it to
// `statusAfterRegistering` or fails with `registerError`.
class FakeHelperService final : public HelperService {
 public:
  ServiceStatus status() const override { return currentStatus; }
  Status registerService() override {
    ++registerCalls;
    if (!registerError.empty()) return Status::failure(registerError);
    currentStatus = statusAfterRegistering;
    return Status::success();
  }
  void openApprovalSettings() override { ++openSettingsCalls; }
  void observeChanges(std::function<void()> onChange) override { observer = std::move(onChange); }
  // An administrator changed the service behind our back.
  void changeFromOutside(ServiceStatus status) {
    currentStatus = status;
    if (observer) observer();
  }

  ServiceStatus currentStatus = ServiceStatus::enabled;
  ServiceStatus statusAfterRegistering = ServiceStatus::enabled;
  std::string registerError;
  int registerCalls = 0;
  int openSettingsCalls = 0;
  std::function<void()> observer;
};

}  // namespace voltaro::testing
