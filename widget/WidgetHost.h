#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "base/LogLimiter.h"
#include "base/MainLoop.h"
#include "widget/BatteryProvider.h"

namespace voltaro {

// Plays the widget host's part on the main loop: shows the placeholder, then
// the entries of a timeline, each from its date until the next, and asks the
// provider for a new timeline at the policy's date or when a reload is
// requested. One timer runs to the next entry, one to the reload.
class WidgetHost {
 public:
  WidgetHost(MainLoop& loop, BatteryProvider& provider) : loop_(loop), provider_(provider) {}
  ~WidgetHost();
  WidgetHost(const WidgetHost&) = delete;
  WidgetHost& operator=(const WidgetHost&) = delete;

  // Shows the placeholder now and asks for the first timeline as a task.
  void start();
  // Asks for a new timeline at once: the application's reload request, which
  // any program on the session bus can send, so its log line is limited.
  void reloadTimelines();

  const BatteryEntry& current() const { return current_; }
  std::size_t timelinesRead() const { return timelinesRead_; }

  // Called with each entry as it is shown.
  std::function<void(const BatteryEntry&)> onEntry;

 private:
  void readTimeline();
  void takeTimeline(Timeline timeline);
  void showDueEntry();
  void show(const BatteryEntry& entry);
  void cancelTimers();

  MainLoop& loop_;             // non-owned
  BatteryProvider& provider_;  // non-owned
  Timeline timeline_;
  std::size_t shown_ = 0;  // index into timeline_.entries
  BatteryEntry current_;
  std::size_t timelinesRead_ = 0;
  std::optional<MainLoop::TaskId> entryTimer_;
  std::optional<MainLoop::TaskId> reloadTimer_;
  std::optional<MainLoop::TaskId> pendingRead_;
  LimitedLogger requestLog_{loop_, "VoltaroMacWidget"};
  Lifetime lifetime_;
};

}  // namespace voltaro
