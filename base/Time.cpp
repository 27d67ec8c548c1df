/*
 * Reads the system clock as fractional Unix seconds and shifts them to 2001.
 */
#include "base/Time.h"

#include <chrono>

namespace voltaro {

AbsoluteTime wallClockNow() {
  using namespace std::chrono;
  const auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch());
  return absoluteFromUnix(sinceEpoch.count());
}

}  // namespace voltaro
