#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>
#include <functional>

#include "base/Log.h"

namespace voltaro {

// The freedesktop settings portal.
inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalSettingsInterface = "org.freedesktop.portal.Settings";
inline constexpr int kPortalTimeoutMilliseconds = 2000;

// Asks the portal for one setting without blocking: ReadOne, or the old Read
// on portals before version 2. `onValue` gets the value as it came (maybe
// wrapped in variants) on the main thread; a key the portal lacks calls
// nothing, other failures are logged at info level. The pending call is a
// child of `parent`: deleting the parent drops the answer.
void readPortalSetting(const QDBusConnection& bus, QObject* parent, const char* nameSpace, const char* key,
                       const Logger& logger, std::function<void(const QVariant&)> onValue);

}  // namespace voltaro
