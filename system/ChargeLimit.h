#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/Log.h"
#include "system/ChargeLimitBackend.h"

namespace voltaro {

// Reads and sets the battery's charge limit. The client and the offered
// limits are made once, on first use, and kept; safe to first touch from any
// thread, the calls themselves run synchronously on the caller's.
class ChargeLimit {
 public:
  // Makes the client; null when the system has no charge limit.
  using ClientFactory = std::function<std::unique_ptr<ChargeLimitBackend>()>;

  explicit ChargeLimit(ClientFactory makeClient) : makeClient_(std::move(makeClient)) {}

  // Offered limits within 1–99, ascending; empty when unavailable.
  const std::vector<std::int64_t>& availableLimits();
  // The limit in force; none when unavailable or when no limit is set.
  std::optional<std::int64_t> currentLimit();
  // True when the system took `limit` (an offered one, or 100 for none) and
  // reports it back.
  bool setLimit(std::int64_t limit);

 private:
  ChargeLimitBackend* client();

  ClientFactory makeClient_;
  std::once_flag clientOnce_;
  std::unique_ptr<ChargeLimitBackend> client_;
  std::once_flag limitsOnce_;
  std::vector<std::int64_t> limits_;
  Logger log_{"ChargeLimit"};
};

}  // namespace voltaro
