#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "panel/SettingsPages.h"

namespace voltaro {

struct LaunchCommand {
  std::string executable;  // absolute
  std::vector<std::string> arguments;

  bool operator==(const LaunchCommand&) const = default;
};

// The first executable file named `program` in the colon-separated `path`.
std::optional<std::string> findInPath(std::string_view program, std::string_view path);

// The desktop's settings program for `page`, by the desktops named in
// `currentDesktop` (XDG_CURRENT_DESKTOP, colon-separated) and what `path`
// holds: GNOME's control center, KDE's system settings or Xfce's own tools.
// None when this desktop has no such page or its program is missing.
std::optional<LaunchCommand> settingsPageCommand(SettingsPage page, std::string_view currentDesktop,
                                                 std::string_view path);

// `command` (a program name and its arguments) run as an administrator
// through the desktop's authentication prompt (pkexec); none when pkexec or
// the program is not in `path`.
std::optional<LaunchCommand> administratorCommand(const std::vector<std::string>& command, std::string_view path);

// Runs `command` (a program name and its arguments) as an administrator
// through the desktop's authentication prompt, without waiting for it. The
// panel's and the settings' approval links for the helper both come here.
// When pkexec or the program is missing or it does not start, logs why and
// calls `otherwise` (which tells the user the command to run instead).
void runAsAdministrator(const std::vector<std::string>& command, std::string_view path,
                        const std::function<void()>& otherwise);

// Starts `command` detached (its own session, not our child, so nothing is
// left to reap) and returns once it has started: false, with the reason in
// `error`, when it could not be executed.
bool launchDetached(const LaunchCommand& command, std::string* error = nullptr);

// The settings pages of the desktop this process runs on.
class DesktopSettingsPages final : public SettingsPages {
 public:
  DesktopSettingsPages(std::string currentDesktop, std::string path)
      : currentDesktop_(std::move(currentDesktop)), path_(std::move(path)) {}
  // From XDG_CURRENT_DESKTOP and PATH.
  static DesktopSettingsPages fromEnvironment();

  bool canOpen(SettingsPage page) const override;
  bool open(SettingsPage page) override;

 private:
  std::string currentDesktop_;
  std::string path_;
  Logger log_{"SettingsPages"};
};

}  // namespace voltaro
