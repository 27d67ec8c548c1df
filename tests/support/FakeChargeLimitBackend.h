#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "system/ChargeLimitBackend.h"

namespace voltaro::testing {

// A charge-limit facility that answers what the test sets and records writes.
// By default it accepts a limit and reports it back afterwards.
class FakeChargeLimitBackend final : public ChargeLimitBackend {
 public:
  std::optional<std::vector<std::int64_t>> offeredLimits() override {
    ++offeredCalls;
    return offered;
  }
  std::optional<std::uint8_t> currentLimit() override { return current; }
  std::optional<bool> setLimit(std::uint8_t limit) override {
    written.push_back(limit);
    if (!canSet) return std::nullopt;
    if (accepts) current = reportsAfterSet.value_or(limit);
    return accepts;
  }

  std::optional<std::vector<std::int64_t>> offered;
  std::optional<std::uint8_t> current;
  bool canSet = true;
  bool accepts = true;
  std::optional<std::uint8_t> reportsAfterSet;  // what is read back after an accepted set
  std::vector<std::uint8_t> written;
  int offeredCalls = 0;
};

}  // namespace voltaro::testing
