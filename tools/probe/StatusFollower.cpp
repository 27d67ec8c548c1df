#include "tools/probe/StatusFollower.h"

#include <algorithm>

namespace voltaro::probe {

StatusFollower::StatusFollower(MainLoop& loop, Print print) : loop_(loop), print_(std::move(print)) {}

StatusFollower::~StatusFollower() {
  if (pending_) loop_.cancel(*pending_);
  if (staleTimer_) loop_.cancel(*staleTimer_);
}

void StatusFollower::start() { printNow(); }

void StatusFollower::changed() {
  if (pending_) return;  // the print already due covers this change
  const double wait = lastPrint_ ? *lastPrint_ + kMinimumIntervalSeconds - loop_.now() : 0;
  if (wait <= 0) {
    printNow();
    return;
  }
  pending_ = loop_.post(lifetime_.guard([this] {
    pending_.reset();
    printNow();
  }),
                        wait);
}

void StatusFollower::printNow() {
  if (staleTimer_) loop_.cancel(*staleTimer_);
  staleTimer_.reset();
  lastPrint_ = loop_.now();
  const std::optional<AbsoluteTime> staleAt = print_();
  if (!staleAt) return;
  // A row turns stale only once its age is past the limit: wake just after.
  constexpr double kPastLimitSeconds = 0.001;
  const double delay = std::max(0.0, *staleAt - loop_.now()) + kPastLimitSeconds;
  staleTimer_ = loop_.post(lifetime_.guard([this] {
    staleTimer_.reset();
    changed();
  }),
                           delay);
}

}  // namespace voltaro::probe
