#pragma once

#include <chrono>
#include <optional>

namespace voltaro {

// SIGINT and SIGTERM as a descriptor for the loop to watch (non-blocking,
// close-on-exec). Blocks both in the calling thread: call it before any
// thread starts, so that every thread inherits the mask and none is
// interrupted by them. None when the descriptor can't be made.
std::optional<int> blockStopSignals();

// Takes one pending stop signal off `fd`; false when none was pending.
bool takeStopSignal(int fd);

// The longest a stop may take once it has been asked for.
inline constexpr std::chrono::seconds kStopLimit{5};

// Ends the process `limit` after the first call unless it has ended by then,
// whatever the stop is waiting for (a bus that doesn't answer, work still
// running). The end writes "Couldn't stop in time: …" to standard error and
// exits with status 1. A kernel alarm (SIGALRM) with an async-signal-safe
// handler, so it fires while every thread is blocked. Main thread; later
// calls leave the first deadline as it is.
void armStopDeadline(std::chrono::seconds limit = kStopLimit);

}  // namespace voltaro
