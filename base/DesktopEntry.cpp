/*
 * Quotes a path in two passes, the second escaping the backslashes that the first may have added.
 */
#include "base/DesktopEntry.h"

namespace voltaro {

std::string desktopEntryExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // For /a$b the first pass gives "/a\$b" and this one "/a\\$b"; the quotes are part of the
  // result.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace voltaro
