#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "accessories/AccessorySource.h"
#include "base/MainLoop.h"
#include "model/Accessory.h"

namespace voltaro {

// Reads the battery levels of the Bluetooth accessories connected to this
// computer: the Bluetooth devices, and for devices without any level the
// power listing. Keeps no state.
class MacAccessories {
 public:
  using Result = std::optional<std::vector<Accessory>>;

  // Both must outlive every read in flight.
  MacAccessories(MainLoop& loop, const AccessorySource& source) : loop_(loop), source_(source) {}

  // Hands the accessories, sorted by name, to `onResult` on the main loop,
  // never inside the call. None when Bluetooth could not be read; an empty
  // list when it was and no connected device qualified. The caller keeps
  // reads from overlapping.
  void read(std::function<void(Result)> onResult);

 private:
  MainLoop& loop_;                 // non-owned
  const AccessorySource& source_;  // non-owned
};

// The accessories one set of records describes, sorted by name.
std::vector<Accessory> accessoriesFrom(const AccessorySourceSet& set);

// The kind a minor-type text names ("Keyboard", "Headphones"), `other` when
// it names none.
Accessory::Kind kindFromMinorType(std::string_view minorType);

}  // namespace voltaro
