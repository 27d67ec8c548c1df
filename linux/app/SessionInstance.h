#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Status.h"

namespace voltaro {

// The object path of the application's freedesktop Application interface:
// "/" then the bundle identifier with its dots as slashes; any character
// other than A–Z, a–z, 0–9 and "_" becomes "_".
std::string applicationObjectPath(std::string_view bundleIdentifier);

// The platform data a launch hands to the running instance: the activation
// token ("activation-token") and the X11 startup id ("desktop-startup-id"),
// each only when given and not empty.
QVariantMap launchPlatformData(const char* activationToken, const char* desktopStartupId);

// The token in platform data, empty when it carries none.
std::string activationTokenOf(const QVariantMap& platformData);

enum class InstanceRole {
  primary,    // this process owns the name and serves Activate
  secondary,  // another process owns it
  alone,      // no session bus to ask: this process runs without one
};

// One application per session: the first process owns the bundle identifier
// as a well-known name on the session bus and serves
// org.freedesktop.Application there (Activate, Open, ActivateAction); a later launch finds the name taken and
// asks the owner to activate instead. Main thread; calls are synchronous.
class SessionInstance {
 public:
  SessionInstance(const QDBusConnection& bus, std::string bundleIdentifier);
  ~SessionInstance();
  SessionInstance(const SessionInstance&) = delete;
  SessionInstance& operator=(const SessionInstance&) = delete;

  // Exports the interface, then asks for the name without queueing for it.
  // The interface is withdrawn again unless the role is primary.
  InstanceRole claim();

  // Secondary: calls the owner's Activate with `platformData`; a failure
  // carries the bus's error.
  Status activatePrimary(const QVariantMap& platformData);

  // Primary: a launch (or the desktop) asked this instance to show itself;
  // also for Open, since the application opens no files.
  std::function<void(const QVariantMap& platformData)> onActivate;
  // Primary: the desktop activated the action "settings". Other actions are
  // answered and ignored.
  std::function<void(const QVariantMap& platformData)> onSettingsRequested;

 private:
  QDBusConnection bus_;
  std::string bundleIdentifier_;
  QString path_;
  std::unique_ptr<QObject> object_;  // parent of the adaptor
};

}  // namespace voltaro
