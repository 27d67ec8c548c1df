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

  ServiceStatus currentStatus = ServiceStatus::enabled;
  ServiceStatus statusAfterRegistering = ServiceStatus::enabled;
  std::string registerError;
  int registerCalls = 0;
  int openSettingsCalls = 0;
};

}  // namespace voltaro::testing
