#pragma once

namespace voltaro {

// The state of a service (the helper, the login item) as the system's
// service manager reports it. Only `enabled` counts as on.
enum class ServiceStatus { notRegistered, enabled, requiresApproval, notFound };

}  // namespace voltaro
