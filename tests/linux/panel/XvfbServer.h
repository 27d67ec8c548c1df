#pragma once

#include <sys/types.h>

#include <string>

namespace voltaro::testing {

// An Xvfb server of the test's own on a display it picks itself (-displayfd),
// with no window manager and no compositor. Stopped when destroyed.
class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool isRunning() const { return !display_.empty(); }
  // ":N", or empty when it did not start.
  const std::string& display() const { return display_; }
  // Why it did not start.
  const std::string& problem() const { return problem_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string problem_;
};

// The full path of a program on PATH, or empty.
std::string findProgram(const std::string& name);

}  // namespace voltaro::testing
