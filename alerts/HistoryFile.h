#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "alerts/BatteryHistory.h"

// The history file is append-only JSON Lines, one record per line, dates in
// seconds since 2001:
//
//   {"device":"iphone","date":D,"level":L,"onPower":B}
//   {"device":"iphone","date":D,"level":L,"onPower":B,"recordedAt":T}
//
// The first form is a point as a compaction wrote it; the second is a point
// appended when it was recorded at time T, which also pruned that device's
// points older than T − 14 days. Replaying the lines in order gives the
// history. Every record ends with a newline, written with the record. A named
// series (a desktop device's, "kdeconnect:<id>") has its name as "device".

namespace voltaro {

// One record's line, newline included; `device` is a kind's raw text or a
// series' name.
std::string encodeHistoryRecord(std::string_view device, const HistoryPoint& point,
                                std::optional<AbsoluteTime> recordedAt = std::nullopt);
inline std::string encodeHistoryRecord(DeviceKind kind, const HistoryPoint& point,
                                       std::optional<AbsoluteTime> recordedAt = std::nullopt) {
  return encodeHistoryRecord(rawText(kind), point, recordedAt);
}
// The compacted file: every point in listing order of the kinds, then the
// named series in order of their names.
std::string encodeHistoryLines(const HistoryPoints& points, const NamedHistoryPoints& named = {});

struct DecodedHistory {
  HistoryPoints points;
  NamedHistoryPoints named;
  // The text ended in an undecodable piece without its newline (an append
  // cut short), which was left out.
  bool droppedTornTail = false;
};
// None when a complete line is not a record: not an object, a key of the
// point missing or of the wrong type. Records of unknown devices (neither a
// kind nor a name holding a ':') are dropped.
std::optional<DecodedHistory> decodeHistoryLines(std::string_view text);

// Removes the points older than `cutoff` when the first one is (the list is
// then scanned once, keeping the others in order).
void pruneHistory(std::vector<HistoryPoint>& list, AbsoluteTime cutoff);

// The file written before the history was append-only ("BatteryHistory.json"):
// {"iphone":[{"date":…,"level":…,"onPower":…},…],…}. None when the text is not
// an object of point lists or any point lacks a key or has one of the wrong
// type. Keys that are not device kinds are dropped.
std::optional<HistoryPoints> decodeLegacyHistory(std::string_view text);

}  // namespace voltaro
