#pragma once

#include <compare>
#include <optional>
#include <string>

#include "model/DeviceKind.h"

namespace voltaro {

// Names one battery's series in the history. A device kind's series is named
// by its raw text ("iphone"); series of other sources carry a prefix of their
// own ("accessory:<match key>"), so they never meet a device kind's name.
struct HistoryKey {
  std::string id;

  static HistoryKey of(DeviceKind kind);
  // The accessory of that match key (see matchKey).
  static HistoryKey ofAccessory(const std::string& matchKey);
  // The device kind this key names, if it names one.
  std::optional<DeviceKind> deviceKind() const;

  bool operator==(const HistoryKey&) const = default;
  auto operator<=>(const HistoryKey&) const = default;
};

}  // namespace voltaro
