/*
 * Turns stop requests into something a loop can read, and bounds how long stopping may take.
 * Blocked signals stay pending until takeStopSignal reads them from the descriptor, while
 * armStopDeadline prepares a message in static storage and sets an alarm whose handler writes it
 * and exits.
 */
#include "linux/app/StopRequests.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace voltaro {
namespace {

// Written at arm time: the handler may only make async-signal-safe calls.
char deadlineLine[160];
std::size_t deadlineLineSize = 0;
bool isArmed = false;

void leaveAtDeadline(int) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, deadlineLine, deadlineLineSize);
  ::_exit(1);
}

}  // namespace

std::optional<int> blockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return std::nullopt;
  const int fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) return std::nullopt;
  return fd;
}

// The descriptor is non-blocking, so with nothing pending the read fails and this returns false.
bool takeStopSignal(int fd) {
  signalfd_siginfo info{};
  return ::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

void armStopDeadline(std::chrono::seconds limit) {
  if (isArmed) return;
  isArmed = true;
  const int size = std::snprintf(deadlineLine, sizeof deadlineLine,
                                 "error [Voltaro:VoltaroMac] Couldn't stop in time: still waiting %lld s after "
                                 "the stop request; leaving now\n",
                                 static_cast<long long>(limit.count()));
  // snprintf returns the length it wanted: 200 would be cut to 159, leaving out the terminating
  // null, and an error gives 0.
  deadlineLineSize = size > 0 ? std::min(static_cast<std::size_t>(size), sizeof deadlineLine - 1) : 0;
  struct sigaction action {};
  action.sa_handler = leaveAtDeadline;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGALRM, &action, nullptr);
  // A blocked SIGALRM would stay pending and the deadline would never fire.
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  ::alarm(static_cast<unsigned>(limit.count() > 0 ? limit.count() : 1));
}

}  // namespace voltaro
