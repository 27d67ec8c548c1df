/*
 * Runs a loop of descriptor watches, posted tasks and background work until a callback stops it.
 * Pipes filled beforehand make the watches ready at once, and a log string shows which callbacks
 * ran and in what order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tools/probe/PollLoop.h"

namespace voltaro::probe {
namespace {

class Pipe {
 public:
  // Non-blocking, so drain() ends when the pipe is empty instead of waiting for another byte.
  Pipe() { EXPECT_EQ(::pipe2(ends_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int readEnd() const { return ends_[0]; }
  void write(char c) const { EXPECT_EQ(::write(ends_[1], &c, 1), 1); }
  std::string drain() const {
    std::string text;
    char c;
    while (::read(ends_[0], &c, 1) == 1) text += c;
    return text;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Everything here is ready before run(): the loop never has to wait.
TEST(PollLoopTest, RunsReadyWatchesAndDueTasksUntilStopped) {
  PollLoop loop;
  Pipe first, second;
  std::string log;
  const auto firstWatch = loop.watchReadable(first.readEnd(), [&] { log += "1" + first.drain(); });
  loop.watchReadable(second.readEnd(), [&] {
    log += "2" + second.drain();
    loop.cancel(firstWatch);
    // Posted rather than called directly, so the stop queues behind "p" and that task still runs.
    loop.post([&] { loop.stop(); });
  });
  loop.post([&] { log += "p"; });
  first.write('a');
  second.write('b');
  ASSERT_TRUE(loop.run());
  EXPECT_EQ(log, "1a2bp");

  // The cancelled watch no longer runs; the other still does.
  first.write('c');
  second.write('d');
  // A stopped loop can run again. The 'c' stays unread in the first pipe, and it must not wake the
  // cancelled watch.
  ASSERT_TRUE(loop.run());
  EXPECT_EQ(log, "1a2bp2d");
}

TEST(PollLoopTest, CancelledTasksDoNotRunAndBackgroundResultsComeBack) {
  PollLoop loop;
  std::string log;
  const auto cancelled = loop.post([&] { log += "x"; });
  loop.cancel(cancelled);
  loop.runInBackground<int>([] { return 42; },
                            [&](int value) {
                              log += std::to_string(value);
                              // Ends run() from the result callback, so run() returns after the
                              // result has reached the loop.
                              loop.stop();
                            });
  ASSERT_TRUE(loop.run());
  EXPECT_EQ(log, "42");
}

}  // namespace
}  // namespace voltaro::probe
