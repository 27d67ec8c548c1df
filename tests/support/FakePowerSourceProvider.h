/*
 * Stands in for the source of power data with two settable answers, each returned by value and
 * counted. The list starts engaged but empty, which is a different answer from nullopt.
 */
#pragma once

#include <optional>
#include <vector>

#include "power/PowerSourceProvider.h"

namespace voltaro {

// Returns what the test sets and counts the calls.
class FakePowerSourceProvider final : public PowerSourceProvider {
 public:
  std::optional<std::vector<std::optional<PowerDictionary>>> sources = std::vector<std::optional<PowerDictionary>>{};
  PowerDictionary properties;
  int sourceCalls = 0;
  int propertyCalls = 0;

  std::optional<std::vector<std::optional<PowerDictionary>>> powerSources() override {
    ++sourceCalls;
    return sources;
  }
  PowerDictionary smartBatteryProperties() override {
    ++propertyCalls;
    return properties;
  }
};

}  // namespace voltaro
