#include "linux/process/PosixProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace voltaro {
namespace {

// After SIGTERM, how long the child gets before SIGKILL.
constexpr int kKillGraceMilliseconds = 2000;

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

}  // namespace

ProcessOutcome PosixProcessRunner::run(const ProcessRequest& request) {
  ProcessOutcome outcome;
  int pipeFds[2] = {-1, -1};
  if (request.capturesOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    outcome.launchError = std::strerror(errno);
    return outcome;
  }

  FileActions actions;
  if (request.capturesOutput) {
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
  }
  if (request.discardsErrors) {
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int spawnError = ::posix_spawn(&pid, request.executable.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (request.capturesOutput) ::close(pipeFds[1]);
  if (spawnError != 0) {
    if (request.capturesOutput) ::close(pipeFds[0]);
    outcome.launchError = std::strerror(spawnError);
    return outcome;
  }

  const bool hasDeadline = request.timeoutSeconds.has_value();
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         hasDeadline ? std::max(0.0, *request.timeoutSeconds) : 0.0));
  bool terminated = false;
  auto terminateIfDue = [&] {
    if (hasDeadline && !terminated && Clock::now() >= deadline) {
      ::kill(pid, SIGTERM);
      terminated = true;
    }
  };

  if (request.capturesOutput) {
    char buffer[16384];
    auto killDeadline = Clock::time_point::max();
    while (true) {
      pollfd fd{pipeFds[0], POLLIN, 0};
      int timeout = -1;
      if (hasDeadline && !terminated) timeout = millisecondsUntil(deadline);
      if (terminated) timeout = millisecondsUntil(killDeadline);
      const int ready = ::poll(&fd, 1, timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        if (!terminated) {
          terminateIfDue();
          killDeadline = Clock::now() + std::chrono::milliseconds(kKillGraceMilliseconds);
          continue;
        }
        ::kill(pid, SIGKILL);  // ignored SIGTERM, or a grandchild holds the pipe open
        break;
      }
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
  }

  int status = 0;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, hasDeadline && !terminated ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return outcome;
    if (done == 0) {
      terminateIfDue();
      if (!terminated) ::usleep(10000);
    }
  }
  if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
  return outcome;
}

}  // namespace voltaro
