/*
 * Runs real short-lived programs, mostly /bin/sh scripts, through PosixProcessRunner and checks
 * what it captures and how it reports their end. Each test has its own runner and builds its
 * requests with shell() or by hand, adjusting single fields before the run. The time limit tests
 * set a limit well under a second on a child that would run far longer, and accept up to 10
 * seconds, so a slow machine passes but a missed limit does not.
 */
#include "linux/process/PosixProcessRunner.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <chrono>
#include <string>

namespace voltaro {
namespace {

// Processes of a group that still run (zombies waiting for their reaper do not).
std::size_t livingMembersOfGroup(pid_t group) {
  std::size_t count = 0;
  // Entries without a readable stat file, including processes that end during the scan, are
  // skipped.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(file, stat)) continue;
    // The command name stands in parentheses and may itself hold spaces or a ")", so the fields
    // are counted from the last one. In "12 (a) b) S 1 12" that leaves state S, parent 1 and group
    // 12.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long parent = 0, processGroup = 0;
    fields >> state >> parent >> processGroup;
    if (processGroup == group && state != 'Z') ++count;
  }
  return count;
}

// The script goes to sh as one argument; the timeout is in seconds, and without one the child may
// run as long as it likes.
ProcessRequest shell(std::string script, std::optional<double> timeout = std::nullopt) {
  return ProcessRequest{"/bin/sh", {"-c", std::move(script)}, true, true, timeout};
}

TEST(PosixProcessRunnerTest, CapturesOutputAndExitStatusWithArgumentsPassedAsIs) {
  PosixProcessRunner runner;
  EXPECT_EQ(runner.run(shell("printf '%s|' \"$0\" \"$1\"; echo oops >&2; exit 3")).exitStatus, 3);
  // No shell sits between the runner and echo, so the variable, the semicolon and the star must
  // come out as they went in.
  const auto outcome = runner.run(ProcessRequest{"/bin/echo", {"a b", "$HOME", ";", "*"}});
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.output, "a b $HOME ; *\n");
  // Large output is read to its end before waiting for the exit.
  EXPECT_EQ(runner.run(shell("head -c 300000 /dev/zero")).output.size(), 300000u);
}

TEST(PosixProcessRunnerTest, CapturesStandardErrorBesideTheOutputWithinItsLimit) {
  PosixProcessRunner runner;
  auto request = shell("echo out; echo 'cannot connect to the system bus' >&2; exit 1");
  EXPECT_EQ(runner.run(request).errorOutput, "") << "not captured unless asked";
  request.capturesErrors = true;
  const auto outcome = runner.run(request);
  EXPECT_EQ(outcome.output, "out\n");
  EXPECT_EQ(outcome.errorOutput, "cannot connect to the system bus\n");
  EXPECT_EQ(outcome.exitStatus, 1);

  // Both pipes drained at once: a child filling standard error first does not block.
  auto flood = shell("head -c 300000 /dev/zero >&2; head -c 300000 /dev/zero", 20);
  flood.capturesErrors = true;
  const auto flooded = runner.run(flood);
  EXPECT_EQ(flooded.exitStatus, 0);
  EXPECT_EQ(flooded.output.size(), 300000u);
  // Standard error past its limit is cut off but still drained: the child ends normally with
  // status 0. The limit on the output, tested below, stops the child instead.
  EXPECT_EQ(flooded.errorOutput.size(), kErrorOutputLimitBytes);
}

TEST(PosixProcessRunnerTest, ReportsLaunchFailures) {
  PosixProcessRunner runner;
  const auto outcome = runner.run(ProcessRequest{"/nonexistent/tool", {"-g"}});
  ASSERT_TRUE(outcome.launchError);
  EXPECT_EQ(*outcome.launchError, "No such file or directory");
  // A program that never started has no status, which keeps this apart from one that ran and
  // failed.
  EXPECT_FALSE(outcome.exitStatus);
  EXPECT_FALSE(outcome.succeeded());
}

TEST(PosixProcessRunnerTest, TerminatesAChildThatRunsPastTheLimit) {
  PosixProcessRunner runner;
  const auto start = std::chrono::steady_clock::now();
  // exec puts sleep in the shell's place, so the signal reaches the process that holds the pipe
  // and no sleeper is left behind it.
  const auto outcome = runner.run(shell("echo started; exec sleep 30", 0.3));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_FALSE(outcome.exitStatus) << "ended by a signal";
  EXPECT_EQ(outcome.output, "started\n");

  // Without captured output the limit still holds.
  auto quiet = shell("exec sleep 30", 0.2);
  // With no pipe to read, the limit has to be kept while waiting for the child itself.
  quiet.capturesOutput = false;
  EXPECT_FALSE(runner.run(quiet).exitStatus);
  EXPECT_EQ(runner.run(shell("exit 0", 5)).exitStatus, 0) << "a quick child is not touched";
}

TEST(PosixProcessRunnerTest, AChildThatClosesItsOutputEarlyIsStillWaitedForAndLimited) {
  PosixProcessRunner runner;
  // "exec >&-" closes the shell's output, so the reader sees the end of the pipe 0.2 seconds
  // before the exit status exists.
  EXPECT_EQ(runner.run(shell("echo early; exec >&-; sleep 0.2; exit 4")).exitStatus, 4)
      << "the end of the output is not the end of the child";

  const auto start = std::chrono::steady_clock::now();
  const auto outcome = runner.run(shell("echo early; exec >&-; exec sleep 30", 0.3));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(outcome.wasStopped) << "the limit holds once the output has ended";
  EXPECT_EQ(outcome.output, "early\n");
}

TEST(PosixProcessRunnerTest, AFloodingChildStillMeetsTheLimit) {
  PosixProcessRunner runner;
  const auto start = std::chrono::steady_clock::now();
  // The pipe is never quiet here, so a limit looked at only when no data arrives would never be
  // noticed.
  const auto outcome = runner.run(shell("exec yes flood", 0.3));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(outcome.wasStopped);
  EXPECT_FALSE(outcome.exitStatus);
}

TEST(PosixProcessRunnerTest, StopsAtTheOutputLimit) {
  PosixProcessRunner runner;
  auto request = shell("exec yes 0123456789");
  request.outputLimitBytes = 100000;
  const auto outcome = runner.run(request);
  EXPECT_TRUE(outcome.wasStopped);
  EXPECT_FALSE(outcome.exitStatus);
  EXPECT_EQ(outcome.output.size(), 100000u);
  // Two lines of eleven bytes each: the start of the output is kept and the rest is cut.
  EXPECT_EQ(outcome.output.substr(0, 22), "0123456789\n0123456789\n");

  request = shell("printf 12345; exit 0");
  // The script prints exactly five bytes; it takes more than the limit to stop a child.
  request.outputLimitBytes = 5;
  const auto exact = runner.run(request);
  EXPECT_FALSE(exact.wasStopped) << "up to the limit is fine";
  EXPECT_EQ(exact.exitStatus, 0);
}

TEST(PosixProcessRunnerTest, AStoppedChildReportsNoExitStatusEvenIfItExitsCleanly) {
  PosixProcessRunner runner;
  // The trap turns SIGTERM into a clean exit 0, which must not be taken for success. The sleeps
  // are short because sh runs a trap only after the current command has ended.
  const auto outcome = runner.run(shell("trap 'exit 0' TERM; while :; do sleep 0.05; done", 0.2));
  EXPECT_TRUE(outcome.wasStopped);
  EXPECT_FALSE(outcome.exitStatus);
  EXPECT_FALSE(outcome.succeeded());
}

TEST(PosixProcessRunnerTest, StopsTheWholeGroupOfAChildThatLeadsOne) {
  PosixProcessRunner runner;
  // The helper ignores SIGTERM and keeps the pipe open: only SIGKILL to the group ends it.
  auto request = shell("trap '' TERM; echo $$; sleep 37.5 & wait", 0.2);
  // An ignored signal stays ignored across exec, so sleep inherits the shell's deaf ear to
  // SIGTERM.
  request.ownsProcessGroup = true;
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = runner.run(request);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(outcome.wasStopped);
  // The script printed its own process id with "echo $$", and the id of a group is that of its
  // leader.
  const pid_t group = static_cast<pid_t>(std::stol(outcome.output));
  EXPECT_EQ(livingMembersOfGroup(group), 0u) << "no process of the group is left";
}

}  // namespace
}  // namespace voltaro
