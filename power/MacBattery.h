#pragma once

#include <cstdint>
#include <optional>

#include "base/MainLoop.h"
#include "model/BatteryReading.h"
#include "power/MacTimeEstimate.h"
#include "power/PowerSourceProvider.h"
#include "power/PowerValue.h"

namespace voltaro {

// Reads the computer's own battery from the platform's power-source
// descriptions and battery registry. Keeps no state: every call asks the
// provider afresh. Main thread in practice, but safe anywhere the provider is.
class MacBattery {
 public:
  // `loop` only stamps readings with its now().
  MacBattery(PowerSourceProvider& provider, const MainLoop& loop) : provider_(provider), loop_(loop) {}

  // The first internal battery with usable capacities; none without one.
  std::optional<BatteryReading> read() const;
  // Time left or until full; none when there is no internal battery.
  std::optional<MacTimeEstimate> timeEstimate() const;
  // The first "InternalBattery" source, capacities untested.
  std::optional<PowerDictionary> internalBatteryDescription() const;
  // Possibly empty.
  PowerDictionary smartBatteryProperties() const;

  // onBattery, full, charging or pluggedIn; never unknown.
  static ChargeState chargeState(const PowerDictionary& description);

 private:
  PowerSourceProvider& provider_;  // non-owned
  const MainLoop& loop_;           // non-owned
};

// Minutes m from a numeric value, accepted when 1 ≤ m ≤ 65534 (65535 means
// unknown, 0 not yet known).
std::optional<std::int64_t> validMinutes(const PowerValue* value);
inline std::optional<std::int64_t> validMinutes(const PowerValue& value) { return validMinutes(&value); }
// Minutes to full (charging) or to empty from the current flow; none below
// 51 mA either way or with a figure missing.
std::optional<std::int64_t> amperageMinutes(const PowerDictionary& properties, bool charging);
// True when the battery discharges at more than 50 mA.
bool isDraining(const PowerDictionary& properties);

}  // namespace voltaro
