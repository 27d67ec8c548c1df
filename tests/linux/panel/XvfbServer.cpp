/*
 * Runs an Xvfb child process for as long as the object lives. The constructor forks, and Xvfb
 * reports its display number through a pipe, which becomes display_. Failures are left as text in
 * problem_, and the destructor stops and reaps the child.
 */
#include "tests/linux/panel/XvfbServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace voltaro::testing {
namespace {

constexpr int kStartTimeoutMilliseconds = 10000;

}  // namespace

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

XvfbServer::XvfbServer() {
  const std::string xvfb = findProgram("Xvfb");
  if (xvfb.empty()) {
    problem_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    problem_ = "no pipe for Xvfb's display number";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    std::vector<const char*> args = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp", "-noreset", nullptr};
    ::execv(xvfb.c_str(), const_cast<char* const*>(args.data()));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  pollfd watch{fds[0], POLLIN, 0};
  // Ends at the newline, at end of file if the child exits, or after ten seconds without a byte.
  // "99" and a newline give ":99".
  while (::poll(&watch, 1, kStartTimeoutMilliseconds) > 0) {
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    problem_ = "Xvfb did not report a display";
    return;
  }
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  // Without a child there is nothing to stop, and kill with 0 or -1 would signal a whole group of
  // processes.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace voltaro::testing
