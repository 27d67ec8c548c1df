#include "linux/process/PosixProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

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

}  // namespace

ProcessOutcome PosixProcessRunner::run(const ProcessRequest& request) {
  ProcessOutcome outcome;
  int pipeFds[2] = {-1, -1};
  int errorFds[2] = {-1, -1};
  if (request.capturesOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    outcome.launchError = std::strerror(errno);
    return outcome;
  }
  if (request.capturesErrors && ::pipe2(errorFds, O_CLOEXEC) != 0) {
    outcome.launchError = std::strerror(errno);
    if (request.capturesOutput) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    return outcome;
  }

  FileActions actions;
  if (request.capturesOutput) {
    posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
  }
  if (request.capturesErrors) {
    posix_spawn_file_actions_adddup2(actions.get(), errorFds[1], STDERR_FILENO);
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

  pid_t pid = -1;
  const int spawnError =
      ::posix_spawn(&pid, request.executable.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (request.capturesOutput) ::close(pipeFds[1]);
  if (request.capturesErrors) ::close(errorFds[1]);
  if (spawnError != 0) {
    if (request.capturesOutput) ::close(pipeFds[0]);
    if (request.capturesErrors) ::close(errorFds[0]);
    outcome.launchError = std::strerror(spawnError);
    return outcome;
  }

  const bool hasDeadline = request.timeoutSeconds.has_value();
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                         hasDeadline ? std::max(0.0, *request.timeoutSeconds) : 0.0));
  bool terminated = false;
  bool killed = false;
  auto killDeadline = Clock::time_point::max();
  // The child, or its whole group when it leads one.
  auto signalChild = [&](int signal) { ::kill(request.ownsProcessGroup ? -pid : pid, signal); };
  auto terminate = [&] {
    signalChild(SIGTERM);
    terminated = true;
    outcome.wasStopped = true;
    killDeadline = Clock::now() + std::chrono::milliseconds(kKillGraceMilliseconds);
  };
  auto terminateIfDue = [&] {
    if (hasDeadline && !terminated && Clock::now() >= deadline) terminate();
  };

  // The pipes still open: standard output first, then standard error.
  struct Stream {
    int fd;
    bool isOutput;
  };
  std::vector<Stream> streams;
  if (request.capturesOutput) streams.push_back({pipeFds[0], true});
  if (request.capturesErrors) streams.push_back({errorFds[0], false});
  char buffer[16384];
  bool capped = false;
  while (!streams.empty()) {
    // Checked on every turn: a child that floods the pipe never lets poll time out.
    terminateIfDue();
    if (terminated && Clock::now() >= killDeadline) {
      signalChild(SIGKILL);  // ignored SIGTERM, or a grandchild holds the pipe open
      killed = true;
      break;
    }
    std::vector<pollfd> polls;
    for (const Stream& stream : streams) polls.push_back({stream.fd, POLLIN, 0});
    int timeout = -1;
    if (hasDeadline && !terminated) timeout = millisecondsUntil(deadline);
    if (terminated) timeout = millisecondsUntil(killDeadline);
    const int ready = ::poll(polls.data(), polls.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    for (std::size_t i = polls.size(); i-- > 0;) {
      if (polls[i].revents == 0) continue;
      const ssize_t n = ::read(polls[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(polls[i].fd);
        streams.erase(streams.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      const auto size = static_cast<std::size_t>(n);
      if (!streams[i].isOutput) {
        const std::size_t room = kErrorOutputLimitBytes - outcome.errorOutput.size();
        outcome.errorOutput.append(buffer, std::min(size, room));
        continue;
      }
      if (capped) continue;  // drain what a stopped child still writes
      outcome.output.append(buffer, size);
      if (request.outputLimitBytes && outcome.output.size() > *request.outputLimitBytes) {
        outcome.output.resize(*request.outputLimitBytes);
        capped = true;
        if (!terminated) terminate();
      }
    }
  }
  for (const Stream& stream : streams) ::close(stream.fd);

  int status = 0;
  while (true) {
    // Blocks only once nothing is left to enforce: no limit, or SIGKILL sent.
    const bool blocks = (!hasDeadline && !terminated) || killed;
    const pid_t done = ::waitpid(pid, &status, blocks ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return outcome;
    if (done == 0) {
      terminateIfDue();
      if (terminated && Clock::now() >= killDeadline) {
        signalChild(SIGKILL);
        killed = true;
      } else {
        ::usleep(10000);
      }
    }
  }
  if (WIFEXITED(status) && !outcome.wasStopped) outcome.exitStatus = WEXITSTATUS(status);
  return outcome;
}

}  // namespace voltaro
