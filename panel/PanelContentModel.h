#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "alerts/BatteryHistory.h"
#include "base/MainLoop.h"
#include "coordinator/BatteryRows.h"
#include "coordinator/HubLink.h"
#include "hub/Pairing.h"
#include "panel/HistoryChart.h"
#include "model/AppSettings.h"
#include "model/MacSnapshot.h"
#include "power/MacTimeEstimate.h"

// What the panel shows, decided without any drawing: the rows, their words,
// their reveal order, the time-left section and the footer. The views paint
// only what PanelList holds. Main thread only.

namespace voltaro {

namespace panel {
inline constexpr double kWidth = 360;
inline constexpr double kMargin = 14;
inline constexpr double kSpacing = 10;
// From this many accessories on, their rows scroll inside a fixed height.
inline constexpr std::size_t kAccessoryScrollThreshold = 9;
inline constexpr double kAccessoryScrollHeight = 260;
// Accessory rows beyond this many share the last one's reveal delay.
inline constexpr int kMaxStaggeredAccessories = 8;
inline constexpr double kListRefreshSeconds = 15;
inline constexpr double kTimeLeftRefreshSeconds = 5;
}  // namespace panel

// Under the pairing block while KDE Connect runs and no device of it sends a battery.
inline constexpr std::string_view kBatteryPluginHint =
    "KDE Connect is running, but no device sends its battery. Turn on Battery monitor for your phone in KDE "
    "Connect's plugin settings, and its battery plugin in the KDE Connect app on the phone.";

// Seconds after the chrome starts revealing before the item of `order` moves.
double revealDelaySeconds(int order);

// Minutes for the Mac's own estimate: to the nearest 5 (halves away from
// zero), and 5 for anything below 6.
std::int64_t macLineMinutes(double seconds);

// A device's drain or charge rate as the panel states it, in percent per
// hour: the history's estimate, and none without a fresh reading, for a
// device that neither drains nor charges, or for an estimate not above 0.
// The time-left texts and the chart's rate text both come from it.
std::optional<double> shownRate(DeviceKind kind, const std::optional<BatteryReading>& reading, bool isFresh,
                                const HistoryPoints& history, AbsoluteTime now);
// The same for a desktop device (KDE Connect, UPower), from its named series:
// phones and tablets with their default rates, other peripherals only by
// their own history.
std::optional<double> desktopRate(const DesktopRow& row, const NamedHistoryPoints& history, AbsoluteTime now);
// "Draining about 6 % an hour", "Charging about 20 % an hour"; none without a rate.
std::optional<std::string> rateText(const std::optional<BatteryReading>& reading, std::optional<double> rate);

struct LowPowerState {
  bool isSupported = false;
  bool isOn = false;
  bool needsApproval = false;
  bool isSwitching = false;

  bool operator==(const LowPowerState&) const = default;
};

// The values the panel reads from the rest of the application.
struct PanelInputs {
  std::optional<BatteryReading> macReading;
  std::string computerName;  // names this computer's row
  MacSnapshot snapshot;
  AppSettings settings;
  bool hasPairedPhone = false;
  Pairing pairing;
  bool isPairingSaved = true;
  HubStatus bluetoothStatus;
  LowPowerState lowPower;
  HistoryPoints history;
  std::set<HistoryKey> historyKeys;  // the series that have points
  NamedHistoryPoints namedHistory;   // the desktop devices', by id
  bool showsTimeLeft = true;        // "showsTimeLeft"
  bool showsOtherTimesLeft = false;  // "showsOtherTimesLeft"
  bool canOpenBluetoothSettings = false;
  bool desktopLacksBatteryReports = false;  // KDE Connect runs, no device sends its battery
};

struct DeviceRowContent {
  DeviceKind kind = DeviceKind::iPhone;
  std::optional<BatteryReading> reading;
  std::string symbol;
  std::string name;
  std::string status;
  std::string levelText;
  bool isOnPower = false;  // drives the charge pulse
  bool isStale = false;
  int revealOrder = 0;
  std::optional<HistoryKey> historyKey;  // a click unfolds its chart; none without points

  bool operator==(const DeviceRowContent&) const = default;
};

struct AccessoryRowContent {
  std::string symbol;
  std::string name;
  std::optional<std::string> detail;
  std::optional<std::int64_t> level;  // 0–100; none shows "–" and no glyph
  std::string levelText;
  AbsoluteTime updatedAt = 0;
  bool isStale = false;
  int revealOrder = 0;
  // The row's history series (a desktop device's id): a click unfolds its
  // chart; none without points.
  std::optional<HistoryKey> historyKey;

  bool operator==(const AccessoryRowContent&) const = default;
};

struct OtherDeviceTimeContent {
  DeviceKind kind = DeviceKind::iPhone;
  std::optional<BatteryReading> reading;
  std::string symbol;
  std::string name;
  std::string timeText;
  std::string levelText;
  bool isStale = false;
  std::optional<std::string> historyKey;  // a desktop device's id; none for `kind`'s own series

  bool operator==(const OtherDeviceTimeContent&) const = default;
};

struct TimeLeftContent {
  std::optional<std::string> macLine;
  std::string headerText;  // the computer's line, or "Time left on your devices"
  bool isCalculating = false;  // spinner instead of the hourglass
  bool hasOthers = false;      // chevron and toggling
  bool isExpanded = false;
  std::string helpText;
  std::vector<OtherDeviceTimeContent> others;  // listed only while expanded
  int revealOrder = 0;

  bool operator==(const TimeLeftContent&) const = default;
};

struct PanelButtonContent {
  enum class Hover { primary, yellow, red };
  std::string label;
  std::string symbol;
  Hover hover = Hover::primary;
  bool isLit = false;
  bool isEnabled = true;

  bool operator==(const PanelButtonContent&) const = default;
};

struct FooterContent {
  std::optional<std::string> bluetoothWarning;
  std::optional<std::string> bluetoothLink;  // "Allow…" when it can be opened
  std::optional<PanelButtonContent> lowPowerButton;
  std::optional<std::string> approvalText;  // with approvalLink
  std::string approvalLink;
  PanelButtonContent settings;
  PanelButtonContent quit;
  int revealOrder = 0;

  bool operator==(const FooterContent&) const = default;
};

// The history chart unfolded under the row of `key`.
struct HistoryChartContent {
  HistoryKey key;
  ChartSpan span = ChartSpan::day;
  AbsoluteTime now = 0;                 // the chart's right edge: the list's time
  std::optional<std::string> rateText;  // under the chart

  bool operator==(const HistoryChartContent&) const = default;
};

struct PanelList {
  std::vector<DeviceRowContent> devices;
  // The desktop's devices (phones first), then the Bluetooth accessories;
  // empty: no divider either.
  std::vector<AccessoryRowContent> accessories;
  int accessoryDividerOrder = 0;
  bool accessoriesScroll = false;
  int dividerOrder = 0;                     // the divider after the rows
  std::optional<TimeLeftContent> timeLeft;  // none: no section and no divider after it
  std::optional<Pairing> pairingCode;       // shown while no phone is paired, then a divider
  bool pairingSaved = true;                 // false: the block warns it changes at the next start
  int pairingOrder = 0;
  // Under the pairing block: how to have KDE Connect's devices send their batteries.
  std::optional<std::string> batteryPluginHint;
  FooterContent footer;
  std::optional<HistoryChartContent> chart;  // at most one open

  bool operator==(const PanelList&) const = default;
};

// The whole list for `inputs`, the device texts as of `now`, the Mac line
// from `estimate`.
PanelList panelList(const PanelInputs& inputs, const std::optional<MacTimeEstimate>& estimate,
                          AbsoluteTime now);

// The rest of the application as the panel sees it.
class PanelSource {
 public:
  virtual ~PanelSource() = default;
  virtual PanelInputs inputs() const = 0;
  // Asks the power source afresh; none without an internal battery.
  virtual std::optional<MacTimeEstimate> macTimeEstimate() const = 0;
  // The series' stored points, oldest first; read once per chart opening.
  virtual std::vector<HistoryPoint> historyPoints(const HistoryKey& key) const = 0;
  virtual void heartbeatTick() = 0;
  virtual void setShowsOtherTimesLeft(bool shown) = 0;
  virtual void switchLowPower(bool on) = 0;
  virtual void openLowPowerApproval() = 0;
  virtual void openBluetoothSettings() = 0;
  virtual void quit() = 0;
};

// One panel content, built at each opening: keeps the list's time (moved on
// every 15 seconds), the Mac's estimate (re-read every 5 seconds while the
// section is shown) and whether the settings replace the list.
class PanelContentModel {
 public:
  PanelContentModel(MainLoop& loop, PanelSource& source);
  ~PanelContentModel();
  PanelContentModel(const PanelContentModel&) = delete;
  PanelContentModel& operator=(const PanelContentModel&) = delete;

  const PanelList& content() const { return content_; }
  AbsoluteTime listNow() const { return listNow_; }
  bool showsSettings() const { return showsSettings_; }

  // Called after content() or showsSettings() changed.
  std::function<void()> onChange;

  // The content came into view: one heartbeat per appearance.
  void appeared();
  // Out of view: back to the list for the next appearance.
  void disappeared();
  // The source's values changed.
  void sourceChanged();

  void showSettings();
  void closeSettings();
  void toggleOtherTimesLeft();
  void toggleLowPower();
  // Unfolds the chart of the row with `key` (folding any other), or folds
  // it when it is the one open. A new chart shows the last 24 hours.
  void toggleChart(const HistoryKey& key);
  void setChartSpan(ChartSpan span);
  // The open chart's points, read when it unfolded.
  const std::vector<HistoryPoint>& chartPoints() const { return chartPoints_; }
  void openLowPowerApproval() { source_.openLowPowerApproval(); }
  void openBluetoothSettings() { source_.openBluetoothSettings(); }
  void quit() { source_.quit(); }

 private:
  void rebuild();
  PanelList build();
  void changed() const;

  MainLoop& loop_;
  PanelSource& source_;
  PanelInputs inputs_;
  std::optional<MacTimeEstimate> estimate_;
  AbsoluteTime listNow_ = 0;
  PanelList content_;
  bool showsSettings_ = false;
  bool isVisible_ = false;
  std::optional<HistoryKey> chartKey_;
  ChartSpan chartSpan_ = ChartSpan::day;
  std::vector<HistoryPoint> chartPoints_;
  MainLoop::TaskId listTimer_ = 0;
  MainLoop::TaskId timeLeftTimer_ = 0;
};

}  // namespace voltaro
