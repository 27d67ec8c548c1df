#pragma once

// Absolute time: seconds since 2001-01-01 00:00:00 UTC, in a double, as every
// persisted document and the rules of the model count it.

namespace voltaro {

using AbsoluteTime = double;

// Seconds between 1970-01-01 and 2001-01-01 (UTC).
inline constexpr double kUnixToAbsoluteOffsetSeconds = 978307200.0;

// The earliest date anything compares against (0001-01-01 00:00:00 UTC).
inline constexpr AbsoluteTime kDistantPast = -63114076800.0;

constexpr AbsoluteTime absoluteFromUnix(double unixSeconds) {
  return unixSeconds - kUnixToAbsoluteOffsetSeconds;
}

constexpr double unixFromAbsolute(AbsoluteTime time) {
  return time + kUnixToAbsoluteOffsetSeconds;
}

// The wall clock, for adapters and tools only; components take the loop's now().
AbsoluteTime wallClockNow();

}  // namespace voltaro
