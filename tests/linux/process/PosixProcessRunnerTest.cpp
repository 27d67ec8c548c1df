#include "linux/process/PosixProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>

namespace voltaro {
namespace {

ProcessRequest shell(std::string script, std::optional<double> timeout = std::nullopt) {
  return ProcessRequest{"/bin/sh", {"-c", std::move(script)}, true, true, timeout};
}

TEST(PosixProcessRunnerTest, CapturesOutputAndExitStatusWithArgumentsPassedAsIs) {
  PosixProcessRunner runner;
  EXPECT_EQ(runner.run(shell("printf '%s|' \"$0\" \"$1\"; echo oops >&2; exit 3")).exitStatus, 3);
  const auto outcome = runner.run(ProcessRequest{"/bin/echo", {"a b", "$HOME", ";", "*"}});
  EXPECT_TRUE(outcome.succeeded());
  EXPECT_EQ(outcome.output, "a b $HOME ; *\n");
  // Large output is read to its end before waiting for the exit.
  EXPECT_EQ(runner.run(shell("head -c 300000 /dev/zero")).output.size(), 300000u);
}

TEST(PosixProcessRunnerTest, ReportsLaunchFailures) {
  PosixProcessRunner runner;
  const auto outcome = runner.run(ProcessRequest{"/nonexistent/tool", {"-g"}});
  ASSERT_TRUE(outcome.launchError);
  EXPECT_EQ(*outcome.launchError, "No such file or directory");
  EXPECT_FALSE(outcome.exitStatus);
  EXPECT_FALSE(outcome.succeeded());
}

TEST(PosixProcessRunnerTest, TerminatesAChildThatRunsPastTheLimit) {
  PosixProcessRunner runner;
  const auto start = std::chrono::steady_clock::now();
  const auto outcome = runner.run(shell("echo started; exec sleep 30", 0.3));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_FALSE(outcome.exitStatus) << "ended by a signal";
  EXPECT_EQ(outcome.output, "started\n");

  // Without captured output the limit still holds.
  auto quiet = shell("exec sleep 30", 0.2);
  quiet.capturesOutput = false;
  EXPECT_FALSE(runner.run(quiet).exitStatus);
  EXPECT_EQ(runner.run(shell("exit 0", 5)).exitStatus, 0) << "a quick child is not touched";
}

}  // namespace
}  // namespace voltaro
