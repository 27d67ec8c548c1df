// The history's keys and what other code reads of it.
#include <algorithm>

#include "alerts/BatteryHistory.h"
#include "alerts/HistoryFile.h"
#include "alerts/HistoryKey.h"
#include "base/StoredDocument.h"

namespace voltaro {

HistoryKey HistoryKey::of(DeviceKind kind) { return {std::string(rawText(kind))}; }

HistoryKey HistoryKey::ofAccessory(const std::string& matchKey) { return {"accessory:" + matchKey}; }

std::optional<DeviceKind> HistoryKey::deviceKind() const { return deviceKindFromRawText(id); }

std::optional<HistoryPoints> BatteryHistory::peekFile(const std::filesystem::path& file) {
  return peekDocument(file, [](std::string_view text) { return decodeHistory(text); });
}

std::vector<HistoryKey> BatteryHistory::keys() const {
  std::vector<HistoryKey> result;
  for (const auto& [kind, list] : points_) {
    if (!list.empty()) result.push_back(HistoryKey::of(kind));
  }
  return result;
}

std::vector<HistoryPoint> BatteryHistory::pointsOf(const HistoryKey& key, AbsoluteTime since) const {
  const auto kind = key.deviceKind();
  if (!kind) return {};
  const auto found = points_.find(*kind);
  if (found == points_.end()) return {};
  const std::vector<HistoryPoint>& list = found->second;
  const auto first = std::lower_bound(list.begin(), list.end(), since,
                                      [](const HistoryPoint& point, AbsoluteTime t) { return point.date < t; });
  return {first, list.end()};
}

}  // namespace voltaro
