#pragma once

#include "base/ProcessRunner.h"

namespace voltaro {

// posix_spawn with a pipe for standard output. Thread-safe; each call is independent.
class PosixProcessRunner final : public ProcessRunner {
 public:
  ProcessOutcome run(const ProcessRequest& request) override;
};

}  // namespace voltaro
