/*
 * Finds and starts the desktop's settings programs, and runs commands as an administrator. A page
 * goes through the desktop names to a fixed table of commands, then through findInPath() to an
 * absolute executable, and the resulting LaunchCommand goes to launchDetached().
 * runAsAdministrator() takes the same last step with a command built around pkexec. Lookups are
 * made afresh on each call, so a program installed later is found without a restart.
 */
#include "linux/desktop/DesktopSettingsPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace voltaro {
namespace {

enum class Desktop { gnome, kde, xfce };

// Keeps empty parts: "a::b" gives "a", "" and "b", and an empty text gives one empty part. The
// views point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    // With no separator left, find() gives npos and min() turns it into the text's size; start
    // then becomes size + 1, which ends the loop.
    const std::size_t end = std::min(text.find(separator, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Keeps the order of the list and skips unknown names, so "ubuntu:GNOME" gives just GNOME.
std::vector<Desktop> desktops(std::string_view currentDesktop) {
  std::vector<Desktop> result;
  for (std::string_view name : split(currentDesktop, ':')) {
    if (equalsIgnoringCase(name, "GNOME")) result.push_back(Desktop::gnome);
    else if (equalsIgnoringCase(name, "KDE")) result.push_back(Desktop::kde);
    else if (equalsIgnoringCase(name, "XFCE")) result.push_back(Desktop::xfce);
  }
  return result;
}

// The program and its arguments for a page on one desktop; none without such a page.
std::optional<std::vector<std::string>> pageCommand(Desktop desktop, SettingsPage page) {
  switch (desktop) {
    case Desktop::gnome:
      switch (page) {
        case SettingsPage::notifications: return std::vector<std::string>{"gnome-control-center", "notifications"};
        case SettingsPage::battery: return std::vector<std::string>{"gnome-control-center", "power"};
        case SettingsPage::bluetooth: return std::vector<std::string>{"gnome-control-center", "bluetooth"};
        case SettingsPage::loginItems: return std::nullopt;
      }
      break;
    case Desktop::kde:
      switch (page) {
        case SettingsPage::notifications: return std::vector<std::string>{"systemsettings", "kcm_notifications"};
        case SettingsPage::battery: return std::vector<std::string>{"systemsettings", "kcm_powerdevilprofilesconfig"};
        case SettingsPage::bluetooth: return std::vector<std::string>{"systemsettings", "kcm_bluetooth"};
        case SettingsPage::loginItems: return std::vector<std::string>{"systemsettings", "kcm_autostart"};
      }
      break;
    case Desktop::xfce:
      switch (page) {
        case SettingsPage::notifications: return std::vector<std::string>{"xfce4-notifyd-config"};
        case SettingsPage::battery: return std::vector<std::string>{"xfce4-power-manager-settings"};
        case SettingsPage::bluetooth: return std::vector<std::string>{"blueman-manager"};
        case SettingsPage::loginItems: return std::vector<std::string>{"xfce4-session-settings"};
      }
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findInPath(std::string_view program, std::string_view path) {
  // A name with a slash is a path already and would escape the folder it is joined to.
  if (program.empty() || program.find('/') != std::string_view::npos) return std::nullopt;
  for (std::string_view folder : split(path, ':')) {
    if (folder.empty() || folder.front() != '/') continue;  // relative entries are not trusted
    const std::string candidate = std::string(folder) + "/" + std::string(program);
    struct stat info {};
    // The regular-file check matters because folders usually carry the execute bit too and would
    // pass access() alone.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<LaunchCommand> settingsPageCommand(SettingsPage page, std::string_view currentDesktop,
                                                 std::string_view path) {
  // The first desktop whose page exists and whose program is installed wins; a miss at either step
  // moves on to the next name.
  for (Desktop desktop : desktops(currentDesktop)) {
    const auto words = pageCommand(desktop, page);
    if (!words) continue;
    const auto executable = findInPath(words->front(), path);
    if (!executable) continue;
    // The first word is left out of the arguments because the resolved path stands for it;
    // launchDetached() puts that path back as argv[0].
    return LaunchCommand{*executable, std::vector<std::string>(words->begin() + 1, words->end())};
  }
  return std::nullopt;
}

std::optional<LaunchCommand> administratorCommand(const std::vector<std::string>& command, std::string_view path) {
  if (command.empty()) return std::nullopt;
  const auto pkexec = findInPath("pkexec", path);
  const auto program = findInPath(command.front(), path);
  if (!pkexec || !program) return std::nullopt;
  // pkexec becomes the executable and the program's full path its first argument: {"tool", "-x"}
  // becomes /usr/bin/pkexec with /usr/bin/tool and -x, if both are in /usr/bin.
  LaunchCommand result{*pkexec, {*program}};
  result.arguments.insert(result.arguments.end(), command.begin() + 1, command.end());
  return result;
}

bool launchDetached(const LaunchCommand& command, std::string* error) {
  // Everything the children need is made before forking: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  // The pointers borrow the strings of `command`, which stays alive for the whole call. execv()
  // wants non-const pointers but doesn't write through them.
  argv.push_back(const_cast<char*>(command.executable.c_str()));
  for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int report[2];
  // Close-on-exec is what signals success: a started program loses its write end, so the parent
  // reads end of file instead of an errno.
  if (::pipe2(report, O_CLOEXEC) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  const pid_t middle = ::fork();
  if (middle < 0) {
    if (error) *error = std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (middle == 0) {
    // The middle child starts the program in a new session and leaves at
    // once, so the program is adopted by init and never becomes our zombie.
    ::close(report[0]);
    ::setsid();
    // The second fork lets the middle child exit at once while the program runs on.
    const pid_t program = ::fork();
    if (program == 0) {
      ::execv(argv[0], argv.data());
      // Saved first, since write() may change errno.
      const int failure = errno;
      [[maybe_unused]] const ssize_t written = ::write(report[1], &failure, sizeof failure);
      ::_exit(127);
    }
    // A failed second fork reports through the same pipe, so the caller sees it just like a failed
    // exec.
    if (program < 0) {
      const int failure = errno;
      [[maybe_unused]] const ssize_t written = ::write(report[1], &failure, sizeof failure);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  // Reaps the middle child, which exits right after its fork, so this wait is short however long
  // the program runs. A signal can interrupt it, hence the retry.
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec; an errno arrives when it failed.
  int failure = 0;
  ssize_t got = 0;
  // Blocks until the exec succeeds or fails. The parent's own write end has to be closed by now,
  // or end of file would never come.
  do {
    got = ::read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A full int is an errno from a child; a read of 0 bytes means that the exec went through.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    if (error) *error = std::strerror(failure);
    return false;
  }
  return true;
}

void runAsAdministrator(const std::vector<std::string>& command, std::string_view path,
                        const std::function<void()>& otherwise) {
  Logger log("SettingsPages");
  const std::optional<LaunchCommand> launch = administratorCommand(command, path);
  // This text stands when there is no launch command; a failed launchDetached() overwrites it with
  // the system's reason.
  std::string error = "pkexec or the program is not installed";
  if (launch && launchDetached(*launch, &error)) return;
  log.error("Couldn't ask for an administrator: %{public}s", error);
  if (otherwise) otherwise();
}

DesktopSettingsPages DesktopSettingsPages::fromEnvironment() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* path = std::getenv("PATH");
  return DesktopSettingsPages(desktop ? desktop : "", path ? path : "");
}

bool DesktopSettingsPages::canOpen(SettingsPage page) const {
  // Checks that the program is installed without starting it, so open() can still fail afterwards.
  return settingsPageCommand(page, currentDesktop_, path_).has_value();
}

bool DesktopSettingsPages::open(SettingsPage page) {
  const auto command = settingsPageCommand(page, currentDesktop_, path_);
  if (!command) return false;
  std::string error;
  if (launchDetached(*command, &error)) return true;
  log_.error("Couldn't open the settings with %{public}s: %{public}s", command->executable, error);
  return false;
}

}  // namespace voltaro
