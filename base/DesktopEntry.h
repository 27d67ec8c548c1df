#pragma once

#include <string>

namespace voltaro {

// A path as one Exec argument of a desktop entry: double-quoted with the
// format's reserved characters escaped and "%" doubled, then backslashes
// doubled for the escaping of the entry's string values.
std::string desktopEntryExecArgument(const std::string& path);

}  // namespace voltaro
