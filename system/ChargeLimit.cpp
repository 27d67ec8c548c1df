/*
 * Each call first obtains the client; without one, reads come back empty and writes are refused. A
 * write then passes three steps: the cached list must contain the limit, the backend must accept
 * it, and a fresh read must return it. Acceptance alone does not count as success.
 */
#include "system/ChargeLimit.h"

#include <algorithm>

namespace voltaro {
namespace {

constexpr std::int64_t kLowestOffered = 1;
constexpr std::int64_t kHighestOffered = 99;

}  // namespace

ChargeLimitBackend* ChargeLimit::client() {
  std::call_once(clientOnce_, [this] {
    if (makeClient_) client_ = makeClient_();
  });
  return client_.get();
}

const std::vector<std::int64_t>& ChargeLimit::availableLimits() {
  std::call_once(limitsOnce_, [this] {
    ChargeLimitBackend* backend = client();
    // An early return still completes the once flag: the list then stays empty for this object's
    // life and is not asked for again.
    if (!backend) return;
    std::optional<std::vector<std::int64_t>> offered = backend->offeredLimits();
    if (!offered) return;
    for (std::int64_t limit : *offered) {
      if (limit >= kLowestOffered && limit <= kHighestOffered) limits_.push_back(limit);
    }
    std::sort(limits_.begin(), limits_.end());
  });
  return limits_;
}

std::optional<std::int64_t> ChargeLimit::currentLimit() {
  ChargeLimitBackend* backend = client();
  if (!backend) return std::nullopt;
  std::optional<std::uint8_t> limit = backend->currentLimit();
  if (!limit || *limit == 0) return std::nullopt;
  return *limit;
}

bool ChargeLimit::setLimit(std::int64_t limit) {
  ChargeLimitBackend* backend = client();
  if (!backend) return false;
  if (limit != kNoChargeLimit) {
    const std::vector<std::int64_t>& offered = availableLimits();
    if (std::find(offered.begin(), offered.end(), limit) == offered.end()) return false;
  }
  // The narrowing loses nothing: by here the limit is 100 or one of the listed values, all within
  // 1–99.
  std::optional<bool> accepted = backend->setLimit(static_cast<std::uint8_t>(limit));
  if (!accepted) return false;
  std::optional<std::int64_t> now = currentLimit();
  if (*accepted && now == limit) {
    log_.log("Charge limit set to %ld", limit);
    return true;
  }
  log_.error("Couldn't set the charge limit to %ld: accepted %{bool}d, now %ld", limit, *accepted, now.value_or(-1));
  return false;
}

}  // namespace voltaro
