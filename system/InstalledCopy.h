#pragma once

#include <filesystem>

namespace voltaro {

// The one definition of an installed copy: the running executable lies inside
// the install prefix (say /usr/local/bin/VoltaroMac under /usr/local), not in a
// build or download folder. Both paths are compared after normalisation, whole
// components only (/usr/localfoo is not under /usr/local).
bool isInstalledCopy(const std::filesystem::path& executable, const std::filesystem::path& installPrefix);

}  // namespace voltaro
