/*
 * Hands out the paths compiled in by the build and tells whether this process runs from the
 * install prefix.
 */
#include "linux/system/InstalledApplication.h"

#include "system/InstalledCopy.h"

namespace voltaro {

std::filesystem::path installedExecutable() { return VOLTARO_INSTALLED_EXECUTABLE; }

std::filesystem::path installedPowerTool() { return VOLTARO_POWER_TOOL; }

std::filesystem::path installPrefix() { return VOLTARO_INSTALL_PREFIX; }

bool isRunningInstalledCopy() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // An unreadable link counts as not installed.
  return !error && isInstalledCopy(executable, installPrefix());
}

}  // namespace voltaro
