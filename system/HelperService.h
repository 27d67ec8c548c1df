#pragma once

#include <functional>

#include "base/Status.h"
#include "system/ServiceStatus.h"

namespace voltaro {

// The helper's system service. Called on the main thread by LowPowerMode;
// every call answers synchronously.
class HelperService {
 public:
  virtual ~HelperService() = default;

  virtual ServiceStatus status() const = 0;
  // Tries to register and enable the service; a failure carries its description.
  virtual Status registerService() = 0;
  // Shows the user where (or how) to approve the helper.
  virtual void openApprovalSettings() = 0;
  // `onChange` runs on the main thread whenever status() may have changed
  // from outside (an administrator enabled or disabled the service), for as
  // long as this object lives. One observer; a later call replaces it.
  virtual void observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace voltaro
