#pragma once

#include <functional>
#include <optional>

#include "base/MainLoop.h"
#include "base/Time.h"

namespace voltaro::probe {

// Decides when `voltaro-probe status --follow` prints: once at start, then
// after each change, but at most once a second: a change within a second of
// the last print is printed when that second is up, together with any other
// change that arrives meanwhile. Between changes nothing is scheduled except
// one wake for the moment a shown reading turns stale. Main thread only.
class StatusFollower {
 public:
  static constexpr double kMinimumIntervalSeconds = 1;

  // `print` writes the current status and returns when the output would
  // change by itself (a row turning stale), or none.
  using Print = std::function<std::optional<AbsoluteTime>()>;

  StatusFollower(MainLoop& loop, Print print);
  ~StatusFollower();
  StatusFollower(const StatusFollower&) = delete;
  StatusFollower& operator=(const StatusFollower&) = delete;

  void start();
  // Something the status is made of changed.
  void changed();

 private:
  void printNow();

  MainLoop& loop_;  // non-owned
  Print print_;
  std::optional<AbsoluteTime> lastPrint_;
  std::optional<MainLoop::TaskId> pending_;
  std::optional<MainLoop::TaskId> staleTimer_;
  Lifetime lifetime_;
};

}  // namespace voltaro::probe
