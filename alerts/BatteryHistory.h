#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "alerts/HistoryKey.h"
#include "base/AppInfo.h"
#include "base/DiskSync.h"
#include "base/Log.h"
#include "base/MainLoop.h"
#include "model/BatteryReading.h"
#include "model/DeviceKind.h"

namespace voltaro {

// One recorded battery sample.
struct HistoryPoint {
  AbsoluteTime date = 0;  // the reading's updatedAt
  std::int64_t level = 0;  // percent
  bool onPower = false;   // charging, full or plugged in

  bool operator==(const HistoryPoint&) const = default;
};

// Per device, in ascending date order.
using HistoryPoints = std::map<DeviceKind, std::vector<HistoryPoint>>;
// Per named series (a desktop device's id), in ascending date order.
using NamedHistoryPoints = std::map<std::string, std::vector<HistoryPoint>>;

// The last 14 days of points per device, kept in one append-only file
// (alerts/HistoryFile.h): each recorded point appends one line, so a record
// costs the same at any history size. The file is compacted (rewritten whole,
// atomically) at start and on the first record a day after the last
// compaction. Main thread only. The composition root creates the one instance
// of the process and hands it out by reference.
class BatteryHistory {
 public:
  using Observer = std::function<void()>;
  using ObserverId = std::uint64_t;

  static constexpr double kMinimumSpacingSeconds = 900;
  static constexpr double kKeptSeconds = 1209600;  // 14 days
  static constexpr double kCompactionSeconds = 86400;

  // Loads `file` at once and compacts it. A torn last record (an append cut
  // short) is dropped with a line in the log; a file that cannot be read or
  // decoded is logged and set aside. The file the history was kept in
  // before ("BatteryHistory.json" beside it) is read instead when it is the
  // newer of the two, and removed once its points are in `file`. Without a
  // file the history lives in memory only. `sync` flushes the file's first
  // version to disk.
  BatteryHistory(const MainLoop& loop, std::optional<std::filesystem::path> file, DiskSync& sync);
  BatteryHistory(const BatteryHistory&) = delete;
  BatteryHistory& operator=(const BatteryHistory&) = delete;

  // "<XDG data>/<bundle identifier, or Voltaro>/BatteryHistory.jsonl"; none without a data folder.
  static std::optional<std::filesystem::path> standardFile(const AppInfo& info);
  // The points stored in `file` (or in the file before it, while `file` is
  // missing), for a program that only reads another's history: it writes,
  // moves and logs nothing. Empty when neither can be read.
  static HistoryPoints peek(const std::filesystem::path& file);

  const HistoryPoints& points() const { return points_; }
  const NamedHistoryPoints& namedPoints() const { return namedPoints_; }
  const std::optional<std::filesystem::path>& file() const { return file_; }

  // The series that have points, in listing order.
  std::vector<HistoryKey> keys() const;
  // The key's points dated `since` or later, oldest first; empty for a key
  // without points.
  std::vector<HistoryPoint> pointsOf(const HistoryKey& key, AbsoluteTime since = -1e300) const;

  // Adds the reading to the device's series unless it is absent, of unknown
  // state, not newer than the last point, or unchanged within 900 seconds;
  // then prunes that device to 14 days, tells the observers and saves.
  void record(const std::optional<BatteryReading>& reading, DeviceKind kind);
  // The same for a named series; `key` holds a ':' (a desktop device's id).
  void record(const std::optional<BatteryReading>& reading, const std::string& key);

  // Called synchronously after every change of points().
  ObserverId addObserver(Observer observer);
  void removeObserver(ObserverId id);

  // Percent per hour for draining (on battery) or charging, or none for any
  // other state. `points` is that device's series.
  static std::optional<double> estimatedRate(DeviceKind kind, const BatteryReading& reading,
                                             const std::vector<HistoryPoint>& points, AbsoluteTime now);
  // The same with `kind`'s gaps and slack, but none where only its default
  // rate would answer: for batteries whose pace no default fits.
  static std::optional<double> measuredRate(DeviceKind kind, const BatteryReading& reading,
                                            const std::vector<HistoryPoint>& points, AbsoluteTime now);
  // The duration rounded to 5, 15 or 30 minutes by its size, at least 5 min.
  static std::string roundedTimeText(double seconds);
  // "45 min", "1 h 15 min", "2 h".
  static std::string minutesText(std::int64_t minutes);

 private:
  void load();
  // Rewrites the whole file in one step; false when that failed (logged).
  bool compact();
  // Adds `point` to `list` and prunes it; false when the point is not kept.
  bool add(std::vector<HistoryPoint>& list, const HistoryPoint& point);
  // Tells the observers and appends the series' record to the file.
  void recorded(std::string_view device, const HistoryPoint& point);

  const MainLoop& loop_;  // non-owned
  DiskSync& sync_;        // non-owned
  std::optional<std::filesystem::path> file_;
  Logger log_{"BatteryHistory"};
  HistoryPoints points_;
  NamedHistoryPoints namedPoints_;
  AbsoluteTime lastCompaction_ = 0;
  // The file lacks some of points_ (a failed save): the next record compacts.
  bool needsCompaction_ = false;
  std::map<ObserverId, Observer> observers_;
  ObserverId nextObserverId_ = 1;
};

}  // namespace voltaro
