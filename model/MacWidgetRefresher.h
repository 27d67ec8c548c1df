#pragma once

#include "base/MainLoop.h"
#include "base/Time.h"
#include "model/WidgetCenter.h"

namespace voltaro {

// Tells the widget to reload without flooding it: one reload two seconds after
// the first of a burst of requests, and none while the last reload is younger
// than the request's minimum age. Main thread only.
class MacWidgetRefresher {
 public:
  static constexpr double kReloadWaitSeconds = 2;

  MacWidgetRefresher(MainLoop& loop, WidgetCenter& widgetCenter) : loop_(loop), widgetCenter_(widgetCenter) {}

  // The model passes 0, 300, 600 or 1800 seconds.
  void requestReload(double minimumAgeSeconds);

  AbsoluteTime lastReload() const { return lastReload_; }
  bool isReloadPending() const { return isReloadPending_; }

 private:
  MainLoop& loop_;              // non-owned
  WidgetCenter& widgetCenter_;  // non-owned
  AbsoluteTime lastReload_ = kDistantPast;
  bool isReloadPending_ = false;
  Lifetime lifetime_;
};

}  // namespace voltaro
