/*
 * Keeps battery series in memory, by device kind and by named key, and mirrors them to a file of
 * lines. At construction the stored points are loaded, from the older format if that file is
 * newer, and the file is rewritten where needed. Each reading then passes through record, which
 * filters by state, add, which filters by date and spacing, and recorded, which tells the
 * observers and appends one line or rewrites the file. When saving fails the points stay in
 * memory, and a flag makes the next record write everything.
 */
#include "alerts/BatteryHistory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "alerts/HistoryFile.h"
#include "base/Files.h"
#include "base/StoredDocument.h"

namespace voltaro {
namespace {

constexpr const char* kFileName = "BatteryHistory.jsonl";
constexpr const char* kLegacyExtension = ".json";
constexpr const char* kFolderWithoutIdentifier = "Voltaro";

bool isOnPower(ChargeState state) {
  return state == ChargeState::charging || state == ChargeState::full || state == ChargeState::pluggedIn;
}

// A path that already ends in ".json" comes back unchanged; callers compare the two so as not to
// take the history for its own predecessor.
std::filesystem::path legacyFile(const std::filesystem::path& file) {
  std::filesystem::path legacy = file;
  legacy.replace_extension(kLegacyExtension);
  return legacy;
}

// Modification time in nanoseconds; none when nothing is there.
std::optional<std::int64_t> modifiedAt(const std::filesystem::path& path) {
  // lstat describes a symbolic link itself, not the file it points to.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

BatteryHistory::BatteryHistory(const MainLoop& loop, std::optional<std::filesystem::path> file, DiskSync& sync)
    : loop_(loop), sync_(sync), file_(std::move(file)) {
  if (file_) load();
}

std::optional<std::filesystem::path> BatteryHistory::standardFile(const AppInfo& info) {
  const auto dataHome = xdgDataHome();
  if (!dataHome) return std::nullopt;
  const std::string folder = info.bundleIdentifier.value_or(kFolderWithoutIdentifier);
  return *dataHome / folder / kFileName;
}

HistoryPoints BatteryHistory::peek(const std::filesystem::path& file) {
  // The current file wins whenever it decodes, without the comparison of dates that load makes.
  // Named series are left out of the result.
  if (auto records = peekDocument(file, decodeHistoryLines)) return std::move(records->points);
  const std::filesystem::path legacy = legacyFile(file);
  if (legacy == file) return {};
  return peekDocument(legacy, decodeLegacyHistory).value_or(HistoryPoints{});
}

void BatteryHistory::load() {
  const std::filesystem::path legacy = legacyFile(*file_);
  const auto current = modifiedAt(*file_);
  // Both times are taken before anything is written, as a rewrite would make our file the newer
  // one. When the two paths are the same, `before` stays empty, which also keeps the unlink at the
  // end from deleting the history.
  const auto before = legacy == *file_ ? std::nullopt : modifiedAt(legacy);
  // The file before this one is read once, unless ours is newer (it was
  // migrated and then stopped before the old one went).
  const bool migrates = before && (!current || *before > *current);
  std::string text;
  if (migrates) {
    // A damaged old file is set aside like any document; the history then starts empty.
    auto loaded = loadDocument(legacy, log_, decodeLegacyHistory);
    if (loaded.value) points_ = std::move(*loaded.value);
  } else {
    DocumentText read = readDocument(*file_, log_);
    if (read.status == DocumentStatus::loaded) {
      std::optional<DecodedHistory> decoded = decodeHistoryLines(read.text);
      if (!decoded) {
        setDocumentAside(*file_, kNotInTheCorrectFormat, log_);
      } else {
        if (decoded->droppedTornTail) {
          log_.log("Dropped the last record of %{public}s: it was written only in part", file_->string());
        }
        points_ = std::move(decoded->points);
        namedPoints_ = std::move(decoded->named);
        // Kept exactly as read, including a torn tail, so that the comparison below can tell
        // whether the file needs rewriting.
        text = std::move(read.text);
      }
    }
  }
  // The start counts as a compaction even when nothing has to be rewritten, so the next one falls
  // due a day from now.
  lastCompaction_ = loop_.now();
  // Nothing to rewrite when the file already holds exactly the compacted points.
  const std::string compacted = encodeHistoryLines(points_, namedPoints_);
  const bool rewrites = migrates || (compacted != text && (current || !compacted.empty()));
  // The old file may go only after its points are safely in ours; if the rewrite fails it stays
  // for the next start to migrate.
  if (rewrites && !compact()) return;
  if (before) ::unlink(legacy.c_str());
}

void BatteryHistory::record(const std::optional<BatteryReading>& reading, DeviceKind kind) {
  // A point stores only whether the device was on power, so an unknown state has no truthful value
  // and is not recorded.
  if (!reading || reading->state == ChargeState::unknown) return;
  const HistoryPoint point{reading->updatedAt, reading->level, isOnPower(reading->state)};
  if (!add(points_[kind], point)) return;
  log_.debug("Stored a reading of the %{public}s: %ld%%, %{public}s", displayName(kind), point.level,
             point.onPower ? "on power" : "on battery");
  recorded(rawText(kind), point);
}

void BatteryHistory::record(const std::optional<BatteryReading>& reading, const std::string& key) {
  // Device kinds and named keys share one field in the file's records; the ':' is what tells a
  // named key from a kind's text such as "iphone".
  if (!reading || reading->state == ChargeState::unknown || key.find(':') == std::string::npos) return;
  const HistoryPoint point{reading->updatedAt, reading->level, isOnPower(reading->state)};
  if (!add(namedPoints_[key], point)) return;
  log_.debug("Stored a reading of a desktop device: %ld%%, %{public}s", point.level,
             point.onPower ? "on power" : "on battery");
  recorded(key, point);
}

bool BatteryHistory::add(std::vector<HistoryPoint>& list, const HistoryPoint& point) {
  // A date that is not a number cannot be written to the file; it would make
  // the whole file unreadable at the next start.
  if (!std::isfinite(point.date)) return false;
  if (!list.empty()) {
    const HistoryPoint& last = list.back();
    // Keeps the series in ascending order and drops a reading that is delivered twice.
    if (point.date <= last.date) return false;
    const bool unchanged = point.level == last.level && point.onPower == last.onPower;
    // After 80% on battery at second 0, the same reading at second 600 is dropped and at second
    // 900 kept, while 79% or a change of power at second 600 is kept at once.
    if (unchanged && point.date - last.date < kMinimumSpacingSeconds) return false;
  }
  list.push_back(point);
  pruneHistory(list, loop_.now() - kKeptSeconds);
  return true;
}

void BatteryHistory::recorded(std::string_view device, const HistoryPoint& point) {
  // Walks a copy, so an observer may add or remove observers while being called; one removed
  // during the walk is still called this time. Observers run before the save and also when there
  // is no file.
  for (const auto& [id, observer] : std::map(observers_)) observer();
  if (!file_) return;
  if (needsCompaction_ || !(loop_.now() - lastCompaction_ < kCompactionSeconds)) {
    // `point` is already in its series, so the rewrite includes it and no append may follow.
    compact();
    return;
  }
  Status status = ensureDirectory(file_->parent_path(), 0700);
  if (status.ok()) {
    const AppendResult appended = appendToFile(*file_, encodeHistoryRecord(device, point, loop_.now()));
    // Only an append that created the file is flushed here. Later appends are not, which keeps a
    // record cheap.
    if (appended.status.ok() && appended.created) sync_.flush(*file_);
    status = appended.status;
  }
  if (!status.ok()) {
    // What stands there may be no file of ours: the next record rewrites it whole.
    needsCompaction_ = true;
    log_.error("Couldn't save the history: %{public}s", status.description());
  }
}

BatteryHistory::ObserverId BatteryHistory::addObserver(Observer observer) {
  // Ids only count upwards, so removing with an old id cannot hit an observer added later.
  const ObserverId id = nextObserverId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void BatteryHistory::removeObserver(ObserverId id) { observers_.erase(id); }

bool BatteryHistory::compact() {
  // Set even if the write then fails; the retry does not wait a day, because needsCompaction_
  // makes the next record compact.
  lastCompaction_ = loop_.now();
  Status status = ensureDirectory(file_->parent_path(), 0700);
  if (status.ok()) status = writeDocument(*file_, encodeHistoryLines(points_, namedPoints_), sync_, Durability::firstWrite);
  needsCompaction_ = !status.ok();
  if (!status.ok()) log_.error("Couldn't save the history: %{public}s", status.description());
  return status.ok();
}

}  // namespace voltaro
