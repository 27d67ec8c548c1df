#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace voltaro {

inline constexpr std::size_t kErrorOutputLimitBytes = 4096;

struct ProcessRequest {
  std::string executable;              // absolute path, run as is (no shell, no PATH lookup)
  std::vector<std::string> arguments;  // exactly these, without argv[0]
  bool capturesOutput = true;          // standard output to a pipe read to its end; else inherited
  bool discardsErrors = true;          // standard error to /dev/null; else inherited
  // After this long a still-running child is terminated (SIGTERM).
  std::optional<double> timeoutSeconds;
  // The child leads a new process group, and stopping it (limit or output
  // cap) signals the whole group, so helpers it started end with it.
  bool ownsProcessGroup = false;
  // More standard output than this stops the child as the time limit does.
  std::optional<std::size_t> outputLimitBytes;
  // Standard error to a pipe, its first kErrorOutputLimitBytes kept in
  // `errorOutput` (the rest read and dropped); takes precedence over discardsErrors.
  bool capturesErrors = false;

  bool operator==(const ProcessRequest&) const = default;
};

struct ProcessOutcome {
  // Why it could not be started (the error's description); none when it ran.
  std::optional<std::string> launchError;
  // The exit status; none when it did not run or ended by a signal (a timeout included).
  std::optional<int> exitStatus;
  std::string output;  // standard output, when captured
  // Stopped at the time limit or the output limit (whatever it then exited with).
  bool wasStopped = false;
  std::string errorOutput;  // standard error, when captured

  bool succeeded() const { return !launchError && exitStatus == 0; }
  bool operator==(const ProcessOutcome&) const = default;
};

// Runs command-line tools. `run` blocks until the child has exited: call it
// from background work, never on the main thread.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual ProcessOutcome run(const ProcessRequest& request) = 0;
};

}  // namespace voltaro
