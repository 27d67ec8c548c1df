#include "linux/coordinator/QtMainLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

namespace voltaro {

namespace {

int milliseconds(double seconds) {
  const double ms = std::ceil(std::max(0.0, seconds) * 1000);
  return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

}  // namespace

QtMainLoop::QtMainLoop() : context_(std::make_unique<QObject>()) {}

QtMainLoop::~QtMainLoop() {
  // workers_ goes first (declared last); the timers and notifiers go with
  // context_.
  timers_.clear();
  notifiers_.clear();
}

AbsoluteTime QtMainLoop::now() const { return wallClockNow(); }

MainLoop::TaskId QtMainLoop::post(Task task, double delaySeconds) { return start(std::move(task), delaySeconds, false); }

MainLoop::TaskId QtMainLoop::repeat(double intervalSeconds, Task task) {
  return start(std::move(task), intervalSeconds, true);
}

MainLoop::TaskId QtMainLoop::repeatCoarse(double intervalSeconds, Task task) {
  return start(std::move(task), intervalSeconds, true, Qt::CoarseTimer);
}

MainLoop::TaskId QtMainLoop::start(Task task, double seconds, bool repeats, Qt::TimerType type) {
  const TaskId id = nextId_++;
  auto* timer = new QTimer(context_.get());
  timer->setSingleShot(!repeats);
  // Exact firing times unless the caller allows slack.
  timer->setTimerType(type);
  timer->setInterval(milliseconds(seconds));
  QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, repeats, task = std::move(task)] {
    if (!repeats) {
      // Forget the timer first: the task may post or cancel.
      const auto it = timers_.find(id);
      if (it == timers_.end()) return;
      it->second->deleteLater();
      timers_.erase(it);
      const Task run = task;
      run();
      return;
    }
    task();
  });
  timers_.emplace(id, timer);
  timer->start();
  return id;
}

MainLoop::TaskId QtMainLoop::watchReadable(int fd, Task task) {
  const TaskId id = nextId_++;
  auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, context_.get());
  QObject::connect(notifier, &QSocketNotifier::activated, context_.get(), [this, id, task = std::move(task)] {
    if (!notifiers_.contains(id)) return;
    const Task run = task;  // copy: the task may cancel its watch
    run();
  });
  notifiers_.emplace(id, notifier);
  return id;
}

void QtMainLoop::cancel(TaskId id) {
  if (const auto it = timers_.find(id); it != timers_.end()) {
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
    return;
  }
  if (const auto it = notifiers_.find(id); it != notifiers_.end()) {
    // Off at once: the caller may close the descriptor right after.
    it->second->setEnabled(false);
    it->second->deleteLater();
    notifiers_.erase(it);
  }
}

void QtMainLoop::runInBackgroundImpl(std::function<Task()> work) {
  workers_.submit([work = std::move(work), context = context_.get()]() mutable {
    Task done = work();
    // context_ outlives the pool, so it is still there; the queued call is
    // dropped if the loop goes before it runs.
    QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
  });
}

}  // namespace voltaro
