#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "base/MainLoop.h"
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
  // Changes are followed on `loop`; without one, observeChanges does nothing.
  explicit SystemdHelperService(std::string unit = helperSocketUnit(), MainLoop* loop = nullptr);
  ~SystemdHelperService() override;
  SystemdHelperService(const SystemdHelperService&) = delete;
  SystemdHelperService& operator=(const SystemdHelperService&) = delete;

  ServiceStatus status() const override;
  Status registerService() override;
  // Logs the command that approves the helper and hands it to onApprovalCommand.
  void openApprovalSettings() override;
  // Listens for systemd's notice that unit files were enabled or disabled
  // (UnitFilesChanged), on a system-bus connection the loop drives.
  void observeChanges(std::function<void()> onChange) override;

  // The administrator's command: "sudo systemctl enable --now <unit>".
  std::string approvalCommand() const;
  // The same without sudo, as words: "systemctl", "enable", "--now", <unit>;
  // the panel runs it through the desktop's authentication prompt.
  std::vector<std::string> enableCommand() const { return {"systemctl", "enable", "--now", unit_}; }
  // For the settings pane, which shows the command; main thread.
  std::function<void(const std::string& command)> onApprovalCommand;

 private:
  struct Listener;

  std::string unit_;
  MainLoop* loop_;
  std::unique_ptr<Listener> listener_;
  Logger log_{"LowPowerMode"};
};

}  // namespace voltaro
