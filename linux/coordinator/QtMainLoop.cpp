#include "linux/coordinator/QtMainLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace voltaro {

namespace {

int milliseconds(double seconds) {
  const double ms = std::ceil(std::max(0.0, seconds) * 1000);
  return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(ms);
}

}  // namespace

QtMainLoop::QtMainLoop() : context_(std::make_unique<QObject>()), alive_(std::make_shared<bool>(true)) {}

QtMainLoop::~QtMainLoop() {
  *alive_ = false;
  timers_.clear();  // the timers go with context_
}

AbsoluteTime QtMainLoop::now() const { return wallClockNow(); }

MainLoop::TaskId QtMainLoop::post(Task task, double delaySeconds) { return start(std::move(task), delaySeconds, false); }

MainLoop::TaskId QtMainLoop::repeat(double intervalSeconds, Task task) {
  return start(std::move(task), intervalSeconds, true);
}

MainLoop::TaskId QtMainLoop::start(Task task, double seconds, bool repeats) {
  const TaskId id = nextId_++;
  auto* timer = new QTimer(context_.get());
  timer->setSingleShot(!repeats);
  // Exact firing times: the intervals are long and nothing asks for slack.
  timer->setTimerType(Qt::PreciseTimer);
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

void QtMainLoop::cancel(TaskId id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

void QtMainLoop::runInBackgroundImpl(std::function<Task()> work) {
  // A detached thread: work may block on a device or a tool for a while, and
  // nothing waits for it when the process ends.
  std::thread([work = std::move(work), alive = std::weak_ptr<bool>(alive_)]() mutable {
    Task done = work();
    QCoreApplication* application = QCoreApplication::instance();
    if (alive.expired() || application == nullptr) return;
    // Queued to the application object, which outlives every loop.
    QMetaObject::invokeMethod(
        application,
        [done = std::move(done), alive] {
          if (auto flag = alive.lock(); flag && *flag) done();
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace voltaro
