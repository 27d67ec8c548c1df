#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "system/HelperService.h"

namespace voltaro {

// The helper's socket unit, "<bundle identifier>.lowpower.socket".
std::string helperSocketUnit();

// A unit file state as systemd reports it, in our terms: enabled (or
// enabled-runtime) is on; any other state of an installed unit (disabled,
// masked...) waits for an administrator, since only one can enable it.
ServiceStatus serviceStatusFromUnitFileState(std::string_view state);

// The helper's socket unit through systemd on the system bus; not found when
// the unit is not installed. Registering is enabling and starting the unit,
// which needs an administrator: unprivileged, it fails and the user is shown
// the command to run instead.
class SystemdHelperService final : public HelperService {
 public:
  explicit SystemdHelperService(std::string unit = helperSocketUnit()) : unit_(std::move(unit)) {}

  ServiceStatus status() const override;
  Status registerService() override;
  // Logs the command that approves the helper and hands it to onApprovalCommand.
  void openApprovalSettings() override;

  // The administrator's command: "sudo systemctl enable --now <unit>".
  std::string approvalCommand() const;
  // The same without sudo, as words: "systemctl", "enable", "--now", <unit>;
  // the panel runs it through the desktop's authentication prompt.
  std::vector<std::string> enableCommand() const { return {"systemctl", "enable", "--now", unit_}; }
  // For the settings pane, which shows the command; main thread.
  std::function<void(const std::string& command)> onApprovalCommand;

 private:
  std::string unit_;
  Logger log_{"LowPowerMode"};
};

}  // namespace voltaro
