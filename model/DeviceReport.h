#pragma once

#include <map>
#include <optional>

#include "base/JsonFwd.h"
#include "base/Time.h"
#include "model/Accessory.h"
#include "model/BatteryReading.h"
#include "model/DeviceKind.h"

namespace voltaro {

// What a paired phone or tablet last told the Mac about itself.
struct DeviceReport {
  DeviceKind device = DeviceKind::iPhone;
  std::optional<BatteryReading> reading;      // its own battery
  std::optional<BatteryReading> watch;        // the watch paired with it
  std::optional<AccessoryList> accessories;   // connected to it

  bool operator==(const DeviceReport&) const = default;
};

// Everything the Mac shares back to the phones: one reading and one accessory
// list per device kind (the kind the accessories are connected to).
struct Family {
  std::map<DeviceKind, BatteryReading> readings;
  std::map<DeviceKind, AccessoryList> accessories;

  bool operator==(const Family&) const = default;
};

// The latest of the report's dates; kDistantPast when it has none.
AbsoluteTime latestDate(const DeviceReport& report);

// The stored reports' readings and lists, and under `watch` the newest watch
// reading of all reports (first met on equal dates; none without any).
Family family(const std::map<DeviceKind, DeviceReport>& reports);

// {"device", "reading"?, "watch"?, "accessories"?} in that order. Reading:
// "device" is required and known; the others may be missing or null; a present
// malformed value or an unknown device fails the whole report.
OrderedJson toJson(const DeviceReport& report);
std::optional<DeviceReport> reportFromJson(const Json& json);

}  // namespace voltaro
