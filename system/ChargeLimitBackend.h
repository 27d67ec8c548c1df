#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace voltaro {

// The limit that stands for no limit at all.
inline constexpr std::uint8_t kNoChargeLimit = 100;

// The system's charge-limit facility. Calls are synchronous and may come from
// any one thread at a time (the settings pane's tasks, the helper).
class ChargeLimitBackend {
 public:
  virtual ~ChargeLimitBackend() = default;

  // The limits the system offers, as it lists them (unsorted, maybe with
  // values outside 1–99); none when it lists nothing.
  virtual std::optional<std::vector<std::int64_t>> offeredLimits() = 0;
  // The limit in force; 0 means no limit; none when it cannot be read.
  virtual std::optional<std::uint8_t> currentLimit() = 0;
  // Asks for a new limit (100 = no limit); whether the system accepted the
  // request, or none when limits cannot be set at all.
  virtual std::optional<bool> setLimit(std::uint8_t limit) = 0;
};

}  // namespace voltaro
