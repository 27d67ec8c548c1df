#pragma once

#include <filesystem>

namespace voltaro {

// The installed application's executable: a setting of the build
// (VOLTARO_INSTALLED_EXECUTABLE, by default <prefix>/bin/VoltaroMac).
std::filesystem::path installedExecutable();

// The installed power tool the helper runs and LowPowerMode's support check
// lists (VOLTARO_POWER_TOOL).
std::filesystem::path installedPowerTool();

// The install prefix the build was configured with (CMAKE_INSTALL_PREFIX).
std::filesystem::path installPrefix();

// Whether this process is an installed copy: its executable lies under the
// install prefix (isInstalledCopy), not in a build folder.
bool isRunningInstalledCopy();

}  // namespace voltaro
