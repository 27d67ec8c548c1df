/*
 * Turns opening at login on and off by writing or deleting one desktop entry, with the file itself
 * as the only record. Status, registering and unregistering all start from entryPath(), which is
 * empty when there is no autostart folder. Since status() reads the file anew each time, a change
 * made by the desktop's own settings shows at the next call.
 */
#include "linux/system/XdgAutostartLoginItem.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "base/AppInfo.h"
#include "base/DesktopEntry.h"
#include "base/Files.h"

namespace voltaro {
namespace {

constexpr const char* kApplicationName = "Voltaro";

// Only keys in the [Desktop Entry] group count, so a Hidden key under another group is passed
// over. The first Hidden key found decides, and an entry without one is not hidden. Spaces around
// the equals sign are dropped: "Hidden = true" gives the key "Hidden" and the value "true".
bool isHidden(const std::string& entry) {
  std::istringstream lines(entry);
  std::string line;
  bool inDesktopEntry = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      inDesktopEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inDesktopEntry) continue;
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key != "Hidden") continue;
    std::string value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Comparing only the start lets spaces after "true" pass.
    return value.rfind("true", 0) == 0;
  }
  return false;
}

}  // namespace

std::string autostartEntry(const std::filesystem::path& executable) {
  std::string entry = "[Desktop Entry]\nType=Application\nName=";
  entry += kApplicationName;
  entry += "\nExec=" + desktopEntryExecArgument(executable.string()) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return entry;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::optional<std::filesystem::path> autostartFolder,
                                             std::string bundleIdentifier, std::filesystem::path executable)
    : folder_(std::move(autostartFolder)),
      bundleIdentifier_(std::move(bundleIdentifier)),
      executable_(std::move(executable)) {}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisApplication() {
  std::optional<std::filesystem::path> folder;
  if (std::optional<std::filesystem::path> config = xdgConfigHome()) folder = *config / "autostart";
  // With an error code, a failed read gives an empty path instead of an exception; registerItem()
  // then refuses to write an entry.
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return XdgAutostartLoginItem(folder, applicationInfo().bundleIdentifier.value_or("voltaro"), executable);
}

std::optional<std::filesystem::path> XdgAutostartLoginItem::entryPath() const {
  if (!folder_) return std::nullopt;
  // The suffix is appended as text because replace_extension() would cut an identifier at its last
  // dot: "org.example.app" must become "org.example.app.desktop", not "org.example.desktop".
  return *folder_ / (bundleIdentifier_ + ".desktop");
}

ServiceStatus XdgAutostartLoginItem::status() const {
  std::optional<std::filesystem::path> path = entryPath();
  if (!path) return ServiceStatus::notFound;
  std::optional<std::string> entry = readFile(*path);
  if (!entry || isHidden(*entry)) return ServiceStatus::notRegistered;
  return ServiceStatus::enabled;
}

// Both checks come before anything is created on disk. The entry is written whole, not edited, so
// one that was marked Hidden=true counts as enabled again, and an old executable path is replaced
// by the current one.
Status XdgAutostartLoginItem::registerItem() {
  std::optional<std::filesystem::path> path = entryPath();
  if (!path) return Status::failure("There is no home folder");
  if (executable_.empty()) return Status::failure("The application's executable is unknown");
  Status folder = ensureDirectory(path->parent_path(), 0700);
  if (!folder.ok()) return folder;
  return writeFileAtomically(*path, autostartEntry(executable_), 0600, FileSync::none);
}

Status XdgAutostartLoginItem::unregisterItem() {
  std::optional<std::filesystem::path> path = entryPath();
  if (!path) return Status::failure("There is no home folder");
  std::error_code error;
  // Removing a file that doesn't exist is not an error here, so unregistering twice succeeds.
  std::filesystem::remove(*path, error);
  if (error) return Status::failure(error.message());
  return Status::success();
}

}  // namespace voltaro
