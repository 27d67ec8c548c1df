#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "base/AppInfo.h"
#include "widget/BatteryEntry.h"

namespace voltaro {

// How the widget introduces itself.
inline constexpr const char* kWidgetDisplayName = "Batteries";
inline constexpr const char* kWidgetDescription =
    "The battery of this computer, your phone, tablet and watch, and of the Bluetooth devices connected to them.";

// Entries every minute for the first hour, then every 10 minutes up to 300.
inline constexpr int kTimelineEntryCount = 85;
std::vector<int> timelineMinuteOffsets();

// A new timeline is wanted 1800 s after the base entry at night (local hour
// below 7), else after 120 s.
inline constexpr double kNightReloadSeconds = 1800;
inline constexpr double kDayReloadSeconds = 120;
inline constexpr int kMorningHour = 7;
AbsoluteTime reloadDate(AbsoluteTime base, int localHour);

struct Timeline {
  std::vector<BatteryEntry> entries;  // ascending dates
  AbsoluteTime reloadAfter = 0;

  bool operator==(const Timeline&) const = default;
};

// The timeline around one made entry.
Timeline makeTimeline(const BatteryEntry& base, int localHour);

// The hour (0–23) of `time` in the process's time zone (TZ).
int localHour(AbsoluteTime time);

// Where the provider reads from. Every call reads anew.
struct ProviderSources {
  std::function<MacSnapshot()> loadSnapshot;
  std::function<AppSettings()> loadSettings;
  std::function<std::optional<BatteryReading>()> readMac;  // none without a battery
  std::function<AbsoluteTime()> now;
  std::function<int(AbsoluteTime)> localHour;
  std::function<std::optional<std::string>()> computerName;  // may be empty: no name
};

// The sources the widget program reads: the documents of `group`'s store,
// read only (a damaged one reads as the defaults and is left for the
// application), `readMac`, `now`, the process's local hour and this
// computer's name.
ProviderSources groupStoreSources(AppInfo group, std::function<std::optional<BatteryReading>()> readMac,
                                  std::function<AbsoluteTime()> now,
                                  std::function<std::optional<std::string>()> computerName = {});

// Answers the widget host: the placeholder, a snapshot and timelines. Keeps
// nothing between calls but the sample entry, made at first use.
class BatteryProvider {
 public:
  explicit BatteryProvider(ProviderSources sources) : sources_(std::move(sources)) {}

  BatteryEntry placeholder() { return sample(); }
  // The made entry; the sample instead in a preview when the made entry has
  // fewer readings than the sample.
  BatteryEntry snapshot(bool isPreview);
  Timeline timeline();

 private:
  BatteryEntry makeEntry() const;
  std::string computerName() const;
  const BatteryEntry& sample();

  ProviderSources sources_;
  std::optional<BatteryEntry> sample_;
};

}  // namespace voltaro
