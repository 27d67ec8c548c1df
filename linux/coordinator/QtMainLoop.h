#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "base/MainLoop.h"

class QTimer;

namespace voltaro {

// The main loop on Qt's event loop: tasks and timers are QTimers of the
// calling (main) thread, background work runs on a thread of its own and its
// result is queued back to the main thread. Needs a QCoreApplication; now()
// is the wall clock.
class QtMainLoop final : public MainLoop {
 public:
  QtMainLoop();
  ~QtMainLoop() override;
  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;

  AbsoluteTime now() const override;
  TaskId post(Task task, double delaySeconds = 0) override;
  TaskId repeat(double intervalSeconds, Task task) override;
  void cancel(TaskId id) override;

 protected:
  void runInBackgroundImpl(std::function<Task()> work) override;

 private:
  TaskId start(Task task, double seconds, bool repeats);

  std::map<TaskId, QTimer*> timers_;  // owned through context_
  TaskId nextId_ = 1;
  // Parent of the timers. A background result that arrives after the loop
  // is gone is dropped.
  std::unique_ptr<QObject> context_;
  std::shared_ptr<bool> alive_;
};

}  // namespace voltaro
