/*
 * Answers the widget host by reading all sources into one entry and, for a timeline, copying that
 * entry to later dates. The copies keep the same readings, so only their ages advance until the
 * next reload reads the sources again.
 */
#include "widget/BatteryProvider.h"

#include <cmath>
#include <ctime>

#include "model/GroupStore.h"

namespace voltaro {

std::vector<int> timelineMinuteOffsets() {
  std::vector<int> offsets;
  for (int minute = 0; minute < 60; ++minute) offsets.push_back(minute);
  // Starts where the first loop stops, so no minute appears twice: 60 offsets plus 25 from 60 to
  // 300 give the 85 of kTimelineEntryCount.
  for (int minute = 60; minute <= 300; minute += 10) offsets.push_back(minute);
  return offsets;
}

// Hour 6 still waits 1800 s; hour 7 waits 120 s.
AbsoluteTime reloadDate(AbsoluteTime base, int hour) {
  return base + (hour < kMorningHour ? kNightReloadSeconds : kDayReloadSeconds);
}

Timeline makeTimeline(const BatteryEntry& base, int hour) {
  Timeline timeline;
  for (int minute : timelineMinuteOffsets()) {
    BatteryEntry entry = base;
    entry.date = base.date + minute * 60.0;
    timeline.entries.push_back(std::move(entry));
  }
  timeline.reloadAfter = reloadDate(base.date, hour);
  return timeline;
}

int localHour(AbsoluteTime time) {
  // Rounds down before the cast, which alone would round times before 1970 up towards zero.
  const auto seconds = static_cast<std::time_t>(std::floor(unixFromAbsolute(time)));
  std::tm local{};
  // Noon counts as day, so a failed conversion leads to the shorter reload delay.
  if (::localtime_r(&seconds, &local) == nullptr) return 12;
  return local.tm_hour;
}

ProviderSources groupStoreSources(AppInfo group, std::function<std::optional<BatteryReading>()> readMac,
                                  std::function<AbsoluteTime()> now,
                                  std::function<std::optional<std::string>()> computerName) {
  return ProviderSources{[group] { return peekSnapshot(group); }, [group] { return peekSettings(group); },
                         std::move(readMac), std::move(now), localHour, std::move(computerName)};
}

BatteryEntry BatteryProvider::makeEntry() const {
  const MacSnapshot snapshot = sources_.loadSnapshot();
  const AbsoluteTime now = sources_.now();
  const std::optional<BatteryReading> mac = sources_.readMac();
  // Needs the qualifier, as the member of the same name hides the free function.
  BatteryEntry entry = voltaro::makeEntry(snapshot, mac, sources_.loadSettings(), now);
  entry.computerName = computerName();
  return entry;
}

std::string BatteryProvider::computerName() const {
  if (!sources_.computerName) return {};
  return sources_.computerName().value_or("");
}

const BatteryEntry& BatteryProvider::sample() {
  if (!sample_) {
    // Made once, so the sample keeps the dates and computer name of its first use.
    sample_ = sampleEntryAt(sources_.now());
    sample_->computerName = computerName();
  }
  return *sample_;
}

BatteryEntry BatteryProvider::snapshot(bool isPreview) {
  BatteryEntry entry = makeEntry();
  // The sample has three readings: a preview with two shows the sample, one with three shows the
  // real entry.
  if (isPreview && entry.readings.size() < sample().readings.size()) return sample();
  return entry;
}

Timeline BatteryProvider::timeline() {
  const BatteryEntry base = makeEntry();
  return makeTimeline(base, sources_.localHour(base.date));
}

}  // namespace voltaro
