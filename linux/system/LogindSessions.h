#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace voltaro {

// Asks logind on the system bus (DBUS_SYSTEM_BUS_ADDRESS is honoured) whether
// `uid` has a session that is active (in the foreground of its seat) and not
// remote: the person at this computer. None when it has; else why not,
// including when logind cannot be asked. Blocks for at most a few seconds;
// for the helper, which serves one request at a time.
std::optional<std::string> checkActiveLocalSession(uid_t uid);

}  // namespace voltaro
