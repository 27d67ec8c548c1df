#pragma once

#include <optional>
#include <vector>

#include "power/PowerValue.h"

namespace voltaro {

// The system's power-source list and battery registry. Called by MacBattery on
// whichever thread calls it (the main thread in practice); every call reads
// the system afresh and keeps no state between calls.
class PowerSourceProvider {
 public:
  virtual ~PowerSourceProvider() = default;

  // One entry per power source, in the system's order; an entry is none when
  // that source's description can't be read. None when the list itself is
  // unavailable.
  virtual std::optional<std::vector<std::optional<PowerDictionary>>> powerSources() = 0;

  // The smart battery's registry properties; empty when there is no such
  // battery or it can't be read.
  virtual PowerDictionary smartBatteryProperties() = 0;
};

}  // namespace voltaro
