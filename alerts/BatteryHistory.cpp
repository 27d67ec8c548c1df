#include "alerts/BatteryHistory.h"

#include <cmath>

#include "alerts/HistoryFile.h"
#include "base/Files.h"
#include "base/StoredDocument.h"

namespace voltaro {
namespace {

constexpr const char* kFileName = "BatteryHistory.json";
constexpr const char* kFolderWithoutIdentifier = "Voltaro";

bool isOnPower(ChargeState state) {
  return state == ChargeState::charging || state == ChargeState::full || state == ChargeState::pluggedIn;
}

}  // namespace

BatteryHistory::BatteryHistory(const MainLoop& loop, std::optional<std::filesystem::path> file, DiskSync& sync)
    : loop_(loop), sync_(sync), file_(std::move(file)) {
  if (!file_) return;
  // A missing file starts an empty history; so does an unreadable or
  // malformed one, logged and set aside so the first record does not erase it.
  auto loaded = loadDocument(*file_, log_, [](std::string_view text) { return decodeFullHistory(text); });
  if (loaded.value) {
    points_ = std::move(loaded.value->devices);
    namedPoints_ = std::move(loaded.value->named);
  }
  for (const auto& [kind, list] : points_) {
    auto& texts = encoded_[kind];
    for (const HistoryPoint& point : list) texts.push_back(encodeHistoryPoint(point));
  }
  for (const auto& [key, list] : namedPoints_) {
    auto& texts = encodedNamed_[key];
    for (const HistoryPoint& point : list) texts.push_back(encodeHistoryPoint(point));
  }
}

std::optional<std::filesystem::path> BatteryHistory::standardFile(const AppInfo& info) {
  const auto dataHome = xdgDataHome();
  if (!dataHome) return std::nullopt;
  const std::string folder = info.bundleIdentifier.value_or(kFolderWithoutIdentifier);
  return *dataHome / folder / kFileName;
}

void BatteryHistory::record(const std::optional<BatteryReading>& reading, DeviceKind kind) {
  if (!reading || reading->state == ChargeState::unknown) return;
  const HistoryPoint point{reading->updatedAt, reading->level, isOnPower(reading->state)};
  if (!append(points_[kind], file_ ? &encoded_[kind] : nullptr, point)) return;
  log_.info("Stored a reading of the %{public}s: %ld%%, %{public}s", displayName(kind), point.level,
            point.onPower ? "on power" : "on battery");
  changed();
}

void BatteryHistory::record(const std::optional<BatteryReading>& reading, const std::string& key) {
  if (!reading || reading->state == ChargeState::unknown || key.find(':') == std::string::npos) return;
  const HistoryPoint point{reading->updatedAt, reading->level, isOnPower(reading->state)};
  if (!append(namedPoints_[key], file_ ? &encodedNamed_[key] : nullptr, point)) return;
  log_.info("Stored a reading of a desktop device: %ld%%, %{public}s", point.level,
            point.onPower ? "on power" : "on battery");
  changed();
}

bool BatteryHistory::append(std::vector<HistoryPoint>& list, std::vector<std::string>* texts,
                            const HistoryPoint& point) {
  // A date that is not a number cannot be written to the file; it would make
  // the whole file unreadable at the next start.
  if (!std::isfinite(point.date)) return false;
  if (!list.empty()) {
    const HistoryPoint& last = list.back();
    if (point.date <= last.date) return false;
    const bool unchanged = point.level == last.level && point.onPower == last.onPower;
    if (unchanged && point.date - last.date < kMinimumSpacingSeconds) return false;
  }
  list.push_back(point);
  if (texts) texts->push_back(encodeHistoryPoint(point));

  const AbsoluteTime cutoff = loop_.now() - kKeptSeconds;
  if (list.front().date < cutoff) {
    // Keeps the texts in step with the points they encode.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].date < cutoff) continue;
      if (kept != i) {
        list[kept] = list[i];
        if (texts) (*texts)[kept] = std::move((*texts)[i]);
      }
      ++kept;
    }
    list.resize(kept);
    if (texts) texts->resize(kept);
  }
  return true;
}

void BatteryHistory::changed() {
  for (const auto& [id, observer] : std::map(observers_)) observer();
  save();
}

BatteryHistory::ObserverId BatteryHistory::addObserver(Observer observer) {
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void BatteryHistory::removeObserver(ObserverId id) { observers_.erase(id); }

void BatteryHistory::save() const {
  if (!file_) return;
  Status status = ensureDirectory(file_->parent_path(), 0700);
  if (status.ok()) status = writeDocument(*file_, joinHistory(encoded_, encodedNamed_), sync_, Durability::firstWrite);
  if (!status.ok()) log_.error("Couldn't save the history: %{public}s", status.description());
}

}  // namespace voltaro
