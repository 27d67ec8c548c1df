#pragma once

#include "base/ProcessRunner.h"

namespace voltaro {

// posix_spawn with a pipe for standard output; one poll waits for the output
// and the child's end (a pidfd), with the time limit as its timeout.
// Thread-safe; each call is independent.
class PosixProcessRunner final : public ProcessRunner {
 public:
  ProcessOutcome run(const ProcessRequest& request) override;
};

}  // namespace voltaro
