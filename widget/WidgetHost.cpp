#include "widget/WidgetHost.h"

#include <algorithm>

namespace voltaro {

WidgetHost::~WidgetHost() { cancelTimers(); }

void WidgetHost::start() {
  show(provider_.placeholder());
  readTimeline();
}

void WidgetHost::reloadTimelines() {
  requestLog_.log("The application asked for new timelines");
  readTimeline();
}

void WidgetHost::readTimeline() {
  if (pendingRead_) return;  // one read is already on its way
  // Read as a task, as a host would: a burst of requests costs one read.
  pendingRead_ = loop_.post(lifetime_.guard([this] {
    pendingRead_.reset();
    ++timelinesRead_;
    takeTimeline(provider_.timeline());
  }));
}

void WidgetHost::takeTimeline(Timeline timeline) {
  cancelTimers();
  timeline_ = std::move(timeline);
  shown_ = 0;
  if (timeline_.entries.empty()) return;
  reloadTimer_ = loop_.post(lifetime_.guard([this] {
    reloadTimer_.reset();
    readTimeline();
  }), std::max(0.0, timeline_.reloadAfter - loop_.now()));
  showDueEntry();
}

// Shows the last entry whose date has come (the first one if none has yet)
// and sets the timer for the one after it.
void WidgetHost::showDueEntry() {
  const AbsoluteTime now = loop_.now();
  const auto& entries = timeline_.entries;
  while (shown_ + 1 < entries.size() && entries[shown_ + 1].date <= now) ++shown_;
  show(entries[shown_]);
  if (shown_ + 1 < entries.size()) {
    entryTimer_ = loop_.post(lifetime_.guard([this] {
      entryTimer_.reset();
      showDueEntry();
    }), entries[shown_ + 1].date - now);
  }
}

void WidgetHost::show(const BatteryEntry& entry) {
  current_ = entry;
  if (onEntry) onEntry(current_);
}

void WidgetHost::cancelTimers() {
  for (std::optional<MainLoop::TaskId>* timer : {&entryTimer_, &reloadTimer_}) {
    if (*timer) loop_.cancel(**timer);
    timer->reset();
  }
}

}  // namespace voltaro
