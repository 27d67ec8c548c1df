// The history's keys and what other code reads of it.
#include <algorithm>

#include "alerts/BatteryHistory.h"
#include "alerts/HistoryFile.h"
#include "alerts/HistoryKey.h"
#include "base/StoredDocument.h"

namespace voltaro {

HistoryKey HistoryKey::of(DeviceKind kind) { return {std::string(rawText(kind))}; }

// The ':' in the prefix matters: decodeHistoryLines drops a name that is neither a device kind nor
// holds one.
HistoryKey HistoryKey::ofAccessory(const std::string& matchKey) { return {"accessory:" + matchKey}; }

std::optional<DeviceKind> HistoryKey::deviceKind() const { return deviceKindFromRawText(id); }

std::vector<HistoryKey> BatteryHistory::keys() const {
  std::vector<HistoryKey> result;
  // Series without points are left out, so a key listed here has at least one point.
  for (const auto& [kind, list] : points_) {
    if (!list.empty()) result.push_back(HistoryKey::of(kind));
  }
  for (const auto& [name, list] : namedPoints_) {
    if (!list.empty()) result.push_back(HistoryKey{name});
  }
  return result;
}

std::vector<HistoryPoint> BatteryHistory::pointsOf(const HistoryKey& key, AbsoluteTime since) const {
  const std::vector<HistoryPoint>* series = nullptr;
  // A key that names a device kind is looked up only among the kinds, even when that kind has no
  // series.
  if (const auto kind = key.deviceKind()) {
    if (const auto found = points_.find(*kind); found != points_.end()) series = &found->second;
  } else if (const auto found = namedPoints_.find(key.id); found != namedPoints_.end()) {
    series = &found->second;
  }
  if (series == nullptr) return {};
  const std::vector<HistoryPoint>& list = *series;
  // The binary search needs the list in ascending order of date. A point dated exactly `since` is
  // included, and the caller gets a copy.
  const auto first = std::lower_bound(list.begin(), list.end(), since,
                                      [](const HistoryPoint& point, AbsoluteTime t) { return point.date < t; });
  return {first, list.end()};
}

}  // namespace voltaro
