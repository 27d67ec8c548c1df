#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "base/MainLoop.h"
#include "base/WorkerPool.h"

class QTimer;
class QSocketNotifier;

namespace voltaro {

// The main loop on Qt's event loop: tasks and timers are QTimers of the
// calling (main) thread, descriptor watches are QSocketNotifiers, and
// background work runs on a small WorkerPool whose results are queued back to
// the main thread. Needs a QCoreApplication; now() is the wall clock.
class QtMainLoop final : public MainLoop {
 public:
  QtMainLoop();
  ~QtMainLoop() override;
  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;

  AbsoluteTime now() const override;
  TaskId post(Task task, double delaySeconds = 0) override;
  TaskId repeat(double intervalSeconds, Task task) override;
  TaskId repeatCoarse(double intervalSeconds, Task task) override;
  TaskId watchReadable(int fd, Task task) override;
  void cancel(TaskId id) override;

  // Waits for background work queued or running; their results are not
  // delivered unless the event loop runs again. For shutting down before the
  // objects the work refers to are destroyed.
  void finishBackgroundWork() { workers_.waitUntilIdle(); }

 protected:
  void runInBackgroundImpl(std::function<Task()> work) override;

 private:
  TaskId start(Task task, double seconds, bool repeats, Qt::TimerType type = Qt::PreciseTimer);

  std::map<TaskId, QTimer*> timers_;              // owned through context_
  std::map<TaskId, QSocketNotifier*> notifiers_;  // owned through context_
  TaskId nextId_ = 1;
  // Parent of the timers and notifiers and target of background results:
  // results still queued when it goes are dropped with it.
  std::unique_ptr<QObject> context_;
  // Declared last, so destroyed first: running work finishes while
  // context_ still exists.
  WorkerPool workers_;
};

}  // namespace voltaro
