#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "glyphs/ReduceMotion.h"

namespace voltaro {

class PortalSignalRelay;

// Reduce motion as the desktop sets it, read through the freedesktop settings
// portal: GNOME's "enable-animations" false or KDE's "AnimationDurationFactor"
// 0 turn it on. The portal is asked without blocking; until it answers, or if
// it never does, motion is not reduced. Later changes arrive through the
// portal's SettingChanged signal. Replies and signals are handled by the Qt
// event loop of the main thread.
class PortalReduceMotion final : public ReduceMotionSetting {
 public:
  explicit PortalReduceMotion(const QDBusConnection& bus);
  ~PortalReduceMotion() override;

  bool reducesMotion() const override;
  // Asks the portal again; the answers replace the ones held.
  void refresh();

  // Called on the main thread when an answer changes reducesMotion().
  std::function<void()> onChanged;

 private:
  void read(const char* nameSpace, const char* key);
  // Takes one answer or change for a key we follow.
  void take(const QString& key, const QVariant& value);

  QDBusConnection bus_;
  std::unique_ptr<QObject> replies_;  // parent of pending calls; dropping it drops them
  std::unique_ptr<PortalSignalRelay> relay_;
  std::optional<bool> enableAnimations_;
  std::optional<double> animationDurationFactor_;
};

// The decision alone: either desktop saying so turns reduce motion on.
bool reducesMotion(std::optional<bool> enableAnimations, std::optional<double> animationDurationFactor);

// A portal value, unwrapped from any nesting of D-Bus variants (the old Read
// method wraps it twice). Booleans also come as "true"/"false", numbers as text.
std::optional<bool> portalBool(const QVariant& value);
std::optional<double> portalNumber(const QVariant& value);

}  // namespace voltaro
