#pragma once

#include <span>
#include <string>
#include <string_view>

namespace voltaro {

inline constexpr std::string_view kLowPowerHelperArgument = "--low-power-helper";

enum class ProcessRole { application, lowPowerHelper };

// The helper role when any argument, the program path included, is exactly
// "--low-power-helper" (whole and case-sensitive); the application otherwise.
ProcessRole processRole(std::span<const char* const> arguments);

// What the application role makes of its arguments (the program path first):
// it runs with none but Qt's "-platform NAME"; --help and --version are
// answered; anything else is refused with the problem, before anything starts.
struct ApplicationCommand {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::string problem;  // with `refuse`

  bool operator==(const ApplicationCommand&) const = default;
};
ApplicationCommand applicationCommand(std::span<const char* const> arguments);

inline constexpr std::string_view kApplicationUsage =
    "usage: VoltaroMac [-platform NAME] | --help | --version\n"
    "Runs the tray battery utility until Quit, Ctrl-C or SIGTERM; the log goes to the terminal and the journal.\n"
    "A second launch opens the running one's panel. -platform picks Qt's platform plug-in (xcb, wayland).\n"
    "Started by systemd with --low-power-helper, it serves Low Power Mode requests instead.\n";

inline constexpr std::string_view kLowPowerHelperUsage =
    "usage: VoltaroMac --low-power-helper\n"
    "Serves Low Power Mode requests as root on the socket systemd passes it (else on its own\n"
    "socket) until stopped; systemd starts it when the application first asks.\n";

}  // namespace voltaro
