#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/BatteryHistory.h"

namespace voltaro {

// The history file: {"iphone":[{"date":…,"level":…,"onPower":…},…],…}, dates
// in seconds since 2001, written compactly in listing order of the kinds.
std::string encodeHistory(const HistoryPoints& points);

// The same file from points encoded one by one, so that a long series need
// not be encoded again for every point added to it.
using EncodedHistory = std::map<DeviceKind, std::vector<std::string>>;
std::string encodeHistoryPoint(const HistoryPoint& point);
std::string joinHistory(const EncodedHistory& encoded);
// The same, followed by the named series (desktop devices, by their ids).
using EncodedNamedHistory = std::map<std::string, std::vector<std::string>>;
std::string joinHistory(const EncodedHistory& encoded, const EncodedNamedHistory& named);

// None when the text is not an object of point lists or any point lacks a key
// or has one of the wrong type. Keys that are not device kinds are dropped.
std::optional<HistoryPoints> decodeHistory(std::string_view text);

// Both kinds of series from one file: the devices' and the named ones (keys
// holding a ':', as desktop device ids do). Other keys are dropped.
struct DecodedHistory {
  HistoryPoints devices;
  NamedHistoryPoints named;
};
std::optional<DecodedHistory> decodeFullHistory(std::string_view text);

}  // namespace voltaro
