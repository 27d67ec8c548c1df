/*
 * Lets the main loop run an sd-bus connection. Readability, the posted first run and an expired
 * timeout all lead to process(), which drains the bus and then re-arms through update(). A failure
 * or a closed bus ends the cycle.
 */
#include "linux/SdBusWatch.h"

#include <poll.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <utility>

namespace voltaro {
namespace {

constexpr double kSecondsPerMicrosecond = 1e-6;

std::uint64_t monotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

SdBusWatch::SdBusWatch(MainLoop& loop, sd_bus* bus) : loop_(loop), bus_(bus) {
  const int fd = sd_bus_get_fd(bus_);
  if (fd >= 0) watch_ = loop_.watchReadable(fd, [this] { process(); });
  // Whatever arrived while the connection was set up is already buffered.
  loop_.post(lifetime_.guard([this] { process(); }));
}

SdBusWatch::~SdBusWatch() {
  loop_.cancel(watch_);
  loop_.cancel(timeout_);
}

void SdBusWatch::update() {
  // Messages are small and the peer is a local socket: flushing does not wait
  // in practice, and the watch sees readability only.
  if (sd_bus_get_events(bus_) & POLLOUT) sd_bus_flush(bus_);
  armTimeout();
}

void SdBusWatch::process() {
  int result = 0;
  // A positive result means something was handled and more may wait. Stopping early could strand
  // buffered messages, since the descriptor need not become readable again for them.
  while ((result = sd_bus_process(bus_, nullptr)) > 0) {
  }
  if (result < 0 || sd_bus_is_open(bus_) <= 0) {
    loop_.cancel(watch_);
    loop_.cancel(timeout_);
    watch_ = timeout_ = 0;
    // The callback is moved out first, so it runs once and survives if the owner destroys this
    // object in it. No member may be touched afterwards.
    if (auto closed = std::exchange(onClosed, nullptr)) closed();
    return;
  }
  update();
}

void SdBusWatch::armTimeout() {
  std::uint64_t at = std::numeric_limits<std::uint64_t>::max();
  if (sd_bus_get_timeout(bus_, &at) < 0) at = std::numeric_limits<std::uint64_t>::max();
  // The same deadline is already posted, so it stays.
  if (at == timeoutAt_ && timeout_ != 0) return;
  loop_.cancel(timeout_);
  timeout_ = 0;
  timeoutAt_ = at;
  if (at == std::numeric_limits<std::uint64_t>::max()) return;
  const std::uint64_t now = monotonicMicroseconds();
  // sd-bus gives an absolute monotonic time, the loop wants a delay in seconds: 250000 µs ahead
  // becomes 0.25, and a past deadline 0.
  const double delay = at > now ? static_cast<double>(at - now) * kSecondsPerMicrosecond : 0;
  timeout_ = loop_.post(lifetime_.guard([this] {
    timeout_ = 0;
    process();
  }), delay);
}

}  // namespace voltaro
