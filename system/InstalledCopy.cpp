/*
 * Decides by path text alone, without touching the disk, so symbolic links are not resolved.
 */
#include "system/InstalledCopy.h"

#include <algorithm>

namespace voltaro {

bool isInstalledCopy(const std::filesystem::path& executable, const std::filesystem::path& installPrefix) {
  if (!executable.is_absolute() || !installPrefix.is_absolute()) return false;
  std::filesystem::path file = executable.lexically_normal();
  std::filesystem::path prefix = installPrefix.lexically_normal();
  // "/usr/local/" and "/usr/local" name the same folder.
  if (!prefix.has_filename()) prefix = prefix.parent_path();
  auto prefixEnd = std::distance(prefix.begin(), prefix.end());
  auto fileLength = std::distance(file.begin(), file.end());
  // std::equal reads as many components of the file as the prefix has, so the file must be longer:
  // /usr/local has 3, /usr/local/bin/VoltaroMac 5.
  if (fileLength <= prefixEnd) return false;
  return std::equal(prefix.begin(), prefix.end(), file.begin());
}

}  // namespace voltaro
