#pragma once

#include <optional>
#include <string>

namespace voltaro {

// Why no Secret Service can answer on the session bus: nobody owns its name
// and the bus has no way to start it. None when one may answer, or when the
// bus can't be asked (libsecret then finds out for itself).
// Asked over a short connection of its own before libsecret is touched:
// libsecret starts GLib's bus threads and keeps its connection for the life
// of the process, which a desktop without the service would pay for nothing.
std::optional<std::string> missingSecretService();

}  // namespace voltaro
