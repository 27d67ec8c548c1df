#pragma once

// The argument that starts a test's dbus-daemon as a session bus on which
// nothing is activatable (tests/support/private-session-bus.conf): only the
// services a test starts itself exist there.
inline constexpr const char* kPrivateSessionBusArgument = "--config-file=" VOLTARO_PRIVATE_SESSION_BUS_CONFIG;
