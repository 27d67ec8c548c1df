#include "linux/process/PosixProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "base/UniqueFd.h"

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

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60000));
}

struct Child {
  pid_t pid = -1;
  UniqueFd exited;  // pidfd: readable once the child has exited
  UniqueFd output;  // standard output's read end, when captured
  UniqueFd errors;  // standard error's read end, when captured
};

// Starts the child; on failure, none with the reason in `outcome`.
std::optional<Child> spawn(const ProcessRequest& request, ProcessOutcome& outcome) {
  int pipeFds[2] = {-1, -1};
  if (request.capturesOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    outcome.launchError = std::strerror(errno);
    return std::nullopt;
  }
  Child child;
  child.output.reset(pipeFds[0]);
  const UniqueFd writeEnd(pipeFds[1]);
  int errorFds[2] = {-1, -1};
  if (request.capturesErrors && ::pipe2(errorFds, O_CLOEXEC) != 0) {
    outcome.launchError = std::strerror(errno);
    return std::nullopt;
  }
  child.errors.reset(errorFds[0]);
  const UniqueFd errorWriteEnd(errorFds[1]);

  FileActions actions;
  if (request.capturesOutput) {
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO);
  }
  if (request.capturesErrors) {
    posix_spawn_file_actions_adddup2(actions.get(), errorWriteEnd.get(), STDERR_FILENO);
  } else if (request.discardsErrors) {
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.executable.c_str()));
  for (const auto& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  if (request.ownsProcessGroup) {
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(attributes.get(), 0);
  }

  const int spawnError =
      ::posix_spawn(&child.pid, request.executable.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (spawnError != 0) {
    outcome.launchError = std::strerror(spawnError);
    return std::nullopt;
  }
  // Without pidfds (Linux before 5.3) the child's end is learnt from its
  // output's end and a blocking reap; the time limit then holds only while
  // the output is open.
  child.exited.reset(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
  return child;
}

// Reads the output and enforces the limits until the child has exited and its
// output ended, or it was killed.
void collect(Child& child, const ProcessRequest& request, ProcessOutcome& outcome) {
  const bool hasDeadline = request.timeoutSeconds.has_value();
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         hasDeadline ? std::max(0.0, *request.timeoutSeconds) : 0.0));
  bool terminated = false;
  bool killed = false;
  bool exited = false;
  bool capped = false;
  auto killDeadline = Clock::time_point::max();
  // The child, or its whole group when it leads one. It is not reaped yet,
  // so its id cannot have been reused.
  auto signalChild = [&](int signal) { ::kill(request.ownsProcessGroup ? -child.pid : child.pid, signal); };
  auto terminate = [&] {
    signalChild(SIGTERM);
    terminated = true;
    outcome.wasStopped = true;
    killDeadline = Clock::now() + std::chrono::milliseconds(kKillGraceMilliseconds);
  };

  char buffer[16384];
  while (true) {
    // Checked on every turn: a child that floods the pipe never lets poll time out.
    if (hasDeadline && !terminated && Clock::now() >= deadline) terminate();
    if (terminated && !killed && Clock::now() >= killDeadline) {
      signalChild(SIGKILL);  // ignored SIGTERM, or a grandchild holds the pipe open
      killed = true;
      child.output.reset();  // what is left unread no longer counts
      child.errors.reset();
    }
    const bool watchesExit = child.exited.isValid() && !exited;
    if (!watchesExit && !child.output.isValid() && !child.errors.isValid()) return;
    if (!child.exited.isValid() && killed) return;

    pollfd fds[3];
    nfds_t count = 0;
    if (child.output.isValid()) fds[count++] = pollfd{child.output.get(), POLLIN, 0};
    if (child.errors.isValid()) fds[count++] = pollfd{child.errors.get(), POLLIN, 0};
    if (watchesExit) fds[count++] = pollfd{child.exited.get(), POLLIN, 0};
    int timeout = -1;
    if (hasDeadline && !terminated) timeout = millisecondsUntil(deadline);
    if (terminated && !killed) timeout = millisecondsUntil(killDeadline);
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == child.exited.get()) {
        exited = true;
        continue;
      }
      if (fds[i].fd == child.errors.get()) {
        const ssize_t n = ::read(child.errors.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          child.errors.reset();
          continue;
        }
        // The first kErrorOutputLimitBytes are kept; the rest is read and dropped.
        const std::size_t room = kErrorOutputLimitBytes - outcome.errorOutput.size();
        outcome.errorOutput.append(buffer, std::min(static_cast<std::size_t>(n), room));
        continue;
      }
      const ssize_t n = ::read(child.output.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        child.output.reset();
        continue;
      }
      if (capped) continue;  // drain what a stopped child still writes
      outcome.output.append(buffer, static_cast<std::size_t>(n));
      if (request.outputLimitBytes && outcome.output.size() > *request.outputLimitBytes) {
        outcome.output.resize(*request.outputLimitBytes);
        capped = true;
        if (!terminated) terminate();
      }
    }
  }
}

// Takes the exit status of a child that has exited or been killed.
void reap(const Child& child, ProcessOutcome& outcome) {
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (done == child.pid && WIFEXITED(status) && !outcome.wasStopped) outcome.exitStatus = WEXITSTATUS(status);
}

}  // namespace

ProcessOutcome PosixProcessRunner::run(const ProcessRequest& request) {
  ProcessOutcome outcome;
  std::optional<Child> child = spawn(request, outcome);
  if (!child) return outcome;
  collect(*child, request, outcome);
  reap(*child, outcome);
  return outcome;
}

}  // namespace voltaro
