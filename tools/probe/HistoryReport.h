#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/BatteryHistory.h"
#include "base/JsonFwd.h"

// What `voltaro-probe history` prints: the stored points of each device, as
// lines, a JSON document or CSV. Pure.

namespace voltaro::probe {

struct HistorySeries {
  DeviceKind kind = DeviceKind::iPhone;
  std::string name;  // as the panel names the device
  std::vector<HistoryPoint> points;
};

// "90s", "45m", "24h", "7d", or a plain number of seconds; none otherwise.
std::optional<double> parseDuration(std::string_view text);

// The kind a --device value names: its raw text ("iphone"), its display
// name ("Phone") or what the panel calls it (this computer's name), in any
// case; none for anything else.
std::optional<DeviceKind> deviceNamed(std::string_view text, std::string_view computerName);

// Every device with points (only `device` when given), in listing order,
// each with its points dated `since` or later.
std::vector<HistorySeries> historySeries(const HistoryPoints& points, std::optional<DeviceKind> device,
                                         AbsoluteTime since, std::string_view computerName);

// A heading per device, then "<Unix time> <level>% on battery|on power".
std::string historyLines(const std::vector<HistorySeries>& series);
// {"devices":[{"device":"iphone","name":"Phone","points":[{"time":…,"level":…,"state":…}]}]};
// times are whole Unix seconds, the state "onBattery" or "onPower".
OrderedJson historyDocument(const std::vector<HistorySeries>& series);
// "device,time,level,state", then a row per point.
std::string historyCsv(const std::vector<HistorySeries>& series);

}  // namespace voltaro::probe
