#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/WidgetCenter.h"

namespace voltaro {

// The reload request between the application and the widget program: the
// signal ReloadTimelines(s kind) on the object path "/WidgetCenter", in the
// interface named after the application's bundle identifier.
inline constexpr const char* kWidgetCenterPath = "/WidgetCenter";
inline constexpr const char* kReloadTimelinesSignal = "ReloadTimelines";

// The application's side: every reload is one signal on the session bus,
// addressed to nobody. Without a bus the call does nothing (logged once);
// the widget then lives on its own reload policy.
class SessionBusWidgetCenter final : public WidgetCenter {
 public:
  SessionBusWidgetCenter(const QDBusConnection& bus, std::string bundleIdentifier);

  void reloadTimelines(std::string_view kind) override;

 private:
  QDBusConnection bus_;
  QString interface_;
  bool loggedNoBus_ = false;
};

class ReloadSignalRelay;

// The widget's side: hears ReloadTimelines from any sender. Signals arrive
// through the Qt event loop of the main thread.
class WidgetReloadListener {
 public:
  WidgetReloadListener(const QDBusConnection& bus, std::string bundleIdentifier);
  ~WidgetReloadListener();
  WidgetReloadListener(const WidgetReloadListener&) = delete;
  WidgetReloadListener& operator=(const WidgetReloadListener&) = delete;

  // False without a bus or when the match could not be added.
  bool isListening() const { return isListening_; }

  // Called with the kind the application asked to reload.
  std::function<void(const std::string& kind)> onReload;

 private:
  QDBusConnection bus_;
  QString interface_;
  std::unique_ptr<ReloadSignalRelay> relay_;
  bool isListening_ = false;
};

}  // namespace voltaro
