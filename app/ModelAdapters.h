/*
 * Fits existing components to the model's interfaces by plain forwarding, with no state or logic
 * added. The accessory adapter joins two objects: reads go to one, while change notifications come
 * from the other. The adapters hold references only, so the wrapped objects must outlive them.
 */
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "accessories/MacAccessories.h"
#include "coordinator/ModelPorts.h"
#include "system/LowPowerMode.h"

// The model's seams over the components that already do the work.

namespace voltaro {

class MacAccessoriesReader final : public AccessoryReader {
 public:
  MacAccessoriesReader(MacAccessories& reader, AccessorySource& source) : reader_(reader), source_(source) {}
  void read(std::function<void(std::optional<std::vector<Accessory>>)> done) override {
    reader_.read(std::move(done));
  }
  void observeChanges(std::function<void()> onChange) override { source_.observeChanges(std::move(onChange)); }

 private:
  MacAccessories& reader_;   // non-owned
  AccessorySource& source_;  // non-owned
};

class LowPowerModeControl final : public LowPowerControl {
 public:
  explicit LowPowerModeControl(LowPowerMode& mode) : mode_(mode) {}
  void evaluate(const std::optional<BatteryReading>& reading) override { mode_.evaluate(reading); }

 private:
  LowPowerMode& mode_;  // non-owned
};

}  // namespace voltaro
