/*
 * Turns the application's state into a plain value holding the rows, texts and reveal orders the
 * panel shows, and keeps that value current while a panel exists. PanelContentModel holds inputs
 * and the computer's time estimate from its PanelSource; build() passes both, with the list's
 * time, through panelList() and then attaches the open chart. Timers, source changes and clicks on
 * the list go through rebuild(), which swaps the list and calls onChange when the result differs.
 * Switching between list and settings notifies directly, since that flag is not part of the list.
 */
#include "panel/PanelContentModel.h"

#include <algorithm>
#include <cmath>

#include "model/DeviceNames.h"

namespace voltaro {
namespace {

constexpr std::string_view kNoLevel = "\u2013";

bool isOnPower(const std::optional<BatteryReading>& reading) {
  return reading && (reading->state == ChargeState::charging || reading->state == ChargeState::full ||
                     reading->state == ChargeState::pluggedIn);
}

// None means the computer has no line of its own; timeLeft() then uses its general header, or
// drops the section when no other device has a reading either.
std::optional<std::string> macLine(const std::optional<MacTimeEstimate>& estimate) {
  if (!estimate) return std::nullopt;
  using Case = MacTimeEstimate::Case;
  switch (estimate->kind) {
    case Case::untilEmpty:
      return BatteryHistory::minutesText(macLineMinutes(estimate->seconds)) + " left on this computer";
    case Case::untilFull:
      return "This computer is full in " + BatteryHistory::minutesText(macLineMinutes(estimate->seconds));
    case Case::calculating:
      return estimate->charging ? "Working out when this computer is full\u2026"
                                : "Working out this computer's time left\u2026";
    case Case::chargerTooWeak:
      return "Charger can't keep up with this computer";
    case Case::fullyCharged:
      return "This computer is fully charged";
    case Case::notCharging:
      return "This computer is plugged in, not charging";
  }
  return std::nullopt;
}

// Returns a reference into the map, or to a static empty vector when the key is missing, so the
// result never refers to a temporary. A found series is valid only as long as its map entry is.
const std::vector<HistoryPoint>& seriesOf(const auto& history, const auto& key) {
  static const std::vector<HistoryPoint> kNoPoints;
  const auto points = history.find(key);
  return points == history.end() ? kNoPoints : points->second;
}

// The time text for `reading` at `rate` percent per hour (none: no rate).
std::string timeText(const BatteryReading& reading, std::optional<double> rate) {
  // Guards the divisions below: without a rate above 0 the text names the state and gives no time.
  const bool hasRate = rate && *rate > 0;
  const double level = static_cast<double>(reading.level);
  switch (reading.state) {
    case ChargeState::onBattery:
      if (!hasRate) return "On battery";
      // At 50 % and 10 % an hour this is 50 / 10 * 3600 = 18000 seconds, so five hours go into the
      // rounding.
      return "about " + BatteryHistory::roundedTimeText(level / *rate * 3600) + " left";
    case ChargeState::charging:
      if (!hasRate) return "Charging";
      // Charging counts the part still missing: from 80 % at 20 % an hour, 20 / 20 * 3600 gives
      // 3600 seconds.
      return "full in about " + BatteryHistory::roundedTimeText((100 - level) / *rate * 3600);
    case ChargeState::full:
      return "Full";
    case ChargeState::pluggedIn:
      return "Plugged in";
    case ChargeState::unknown:
      return {};
  }
  return {};
}

std::string otherDeviceTimeText(DeviceKind kind, const std::optional<BatteryReading>& reading, bool fresh,
                                const HistoryPoints& history, AbsoluteTime now) {
  if (!reading) return {};
  // A reading that is not fresh tells its age instead, because shownRate() gives no rate for it.
  if (!fresh) return ageText(reading->updatedAt, now);
  return timeText(*reading, shownRate(kind, reading, fresh, history, now));
}

std::string desktopTimeText(const DesktopRow& row, const NamedHistoryPoints& history, AbsoluteTime now) {
  if (!row.reading) return {};
  if (!row.isFresh) return ageText(row.device.updatedAt, now);
  return timeText(*row.reading, desktopRate(row, history, now));
}

std::optional<TimeLeftContent> timeLeft(const PanelInputs& inputs, const BatteryRows& rows,
                                        const std::optional<MacTimeEstimate>& estimate, AbsoluteTime now) {
  const std::vector<DeviceRow>& shown = rows.devices;
  TimeLeftContent section;
  section.macLine = macLine(estimate);
  std::vector<OtherDeviceTimeContent> others;
  for (const DeviceRow& row : shown) {
    // The computer is left out because its line comes from the estimate; a row without a reading
    // has no time to state.
    if (row.kind == DeviceKind::mac || !row.reading) continue;
    others.push_back(OtherDeviceTimeContent{
        row.kind, row.reading, std::string(symbolName(row.kind)), std::string(displayName(row.kind)),
        otherDeviceTimeText(row.kind, row.reading, row.isFresh, inputs.history, now),
        levelText(row.reading->level), !row.isFresh, std::nullopt});
  }
  for (const DesktopRow& row : rows.desktopDevices) {
    if (!row.reading) continue;
    OtherDeviceTimeContent other;
    other.reading = row.reading;
    other.symbol = std::string(symbolName(row.device));
    other.name = row.device.name;
    other.timeText = desktopTimeText(row, inputs.namedHistory, now);
    other.levelText = levelText(row.reading->level);
    other.isStale = !row.isFresh;
    other.historyKey = row.device.id;
    others.push_back(std::move(other));
  }
  if (!section.macLine && others.empty()) return std::nullopt;
  section.headerText = section.macLine.value_or("Time left on your devices");
  section.isCalculating = estimate && estimate->kind == MacTimeEstimate::Case::calculating;
  // Taken before the list is moved away below. It is set while folded too, as
  // toggleOtherTimesLeft() relies on it to know there is something to unfold.
  section.hasOthers = !others.empty();
  section.isExpanded = inputs.showsOtherTimesLeft;
  if (section.hasOthers) {
    section.helpText = section.isExpanded ? "Hide your other devices" : "Show your other devices";
  }
  // While folded the others are dropped, so a change in their texts alone does not make the list
  // differ and cause a redraw.
  if (section.isExpanded) section.others = std::move(others);
  return section;
}

// A row unfolds a chart only where its series has points.
std::optional<HistoryKey> chartKey(const PanelInputs& inputs, HistoryKey key) {
  if (!inputs.historyKeys.contains(key)) return std::nullopt;
  return key;
}

FooterContent footer(const PanelInputs& inputs) {
  FooterContent footer;
  using Bluetooth = HubStatus::Case;
  switch (inputs.bluetoothStatus.kind) {
    case Bluetooth::bluetoothOff:
      footer.bluetoothWarning = "Bluetooth is off";
      break;
    case Bluetooth::notAllowed:
      footer.bluetoothWarning = "Bluetooth isn't allowed";
      if (inputs.canOpenBluetoothSettings) footer.bluetoothLink = "Allow\u2026";
      break;
    case Bluetooth::unsupported:
      footer.bluetoothWarning = "Bluetooth isn't available on this computer";
      break;
    // The remaining states leave the warning unset.
    default:
      break;
  }
  const LowPowerState& lowPower = inputs.lowPower;
  if (lowPower.isSupported) {
    // The button is disabled while a switch is under way; toggleLowPower() reads the same flag, so
    // a second click in that time does nothing.
    footer.lowPowerButton = PanelButtonContent{lowPower.isOn ? "Low Power Mode: On" : "Low Power Mode: Off",
                                               lowPower.isOn ? "battery.25percent" : "battery.75percent",
                                               PanelButtonContent::Hover::yellow, lowPower.isOn,
                                               !lowPower.isSwitching};
    if (lowPower.needsApproval) {
      // The helper is enabled through an administrator prompt here, not a
      // login-items page.
      footer.approvalText = "Voltaro needs an administrator to switch it.";
      footer.approvalLink = "Open\u2026";
    }
  }
  footer.settings = {"Settings", "gearshape.fill", PanelButtonContent::Hover::primary, false, true};
  footer.quit = {"Quit", "power", PanelButtonContent::Hover::red, false, true};
  return footer;
}

}  // namespace

std::optional<double> shownRate(DeviceKind kind, const std::optional<BatteryReading>& reading, bool isFresh,
                                const HistoryPoints& history, AbsoluteTime now) {
  if (!reading || !isFresh) return std::nullopt;
  const auto rate = BatteryHistory::estimatedRate(kind, *reading, seriesOf(history, kind), now);
  // Written as a negation so that a rate that is not a number is dropped too; a test for "<= 0"
  // would let it through.
  if (!rate || !(*rate > 0)) return std::nullopt;
  return rate;
}

std::optional<double> desktopRate(const DesktopRow& row, const NamedHistoryPoints& history, AbsoluteTime now) {
  if (!row.reading || !row.isFresh) return std::nullopt;
  // A copy, because the time is moved forward for the estimate alone and the row has to keep its
  // own.
  BatteryReading current = *row.reading;
  current.updatedAt = std::max(current.updatedAt, now);  // in reach: it holds now
  const std::vector<HistoryPoint>& points = seriesOf(history, row.device.id);
  std::optional<double> rate;
  switch (row.device.kind) {
    case DesktopDevice::Kind::phone:
      rate = BatteryHistory::estimatedRate(DeviceKind::iPhone, current, points, now);
      break;
    case DesktopDevice::Kind::tablet:
      rate = BatteryHistory::estimatedRate(DeviceKind::iPad, current, points, now);
      break;
    default:
      // Other kinds take the measured rate, where phones and tablets take the estimated one.
      rate = BatteryHistory::measuredRate(DeviceKind::iPhone, current, points, now);
      break;
  }
  if (!rate || !(*rate > 0)) return std::nullopt;
  return rate;
}

std::optional<std::string> rateText(const std::optional<BatteryReading>& reading, std::optional<double> rate) {
  if (!reading || !rate) return std::nullopt;
  // The cap keeps the value within what llround can return, and the floor keeps a slow drain from
  // reading as 0: a rate of 0.3 rounds to 0 and is shown as 1.
  const std::string amount = "about " + std::to_string(std::max<long long>(1, std::llround(std::min(*rate, 1e6)))) +
                             " % an hour";
  switch (reading->state) {
    case ChargeState::onBattery: return "Draining " + amount;
    case ChargeState::charging: return "Charging " + amount;
    default: return std::nullopt;
  }
}

// Order 0 starts after 0.1 seconds, order 4 after 0.1 + 0.035 * 4 = 0.24 seconds.
double revealDelaySeconds(int order) { return 0.1 + 0.035 * order; }

std::int64_t macLineMinutes(double seconds) {
  // 430 seconds are about 7.2 minutes, or 1.43 steps of five, which rounds to 5 minutes; 450
  // seconds are 7.5 minutes, or 1.5 steps, which rounds away from zero to 10.
  const double rounded = std::round(seconds / 60 / 5) * 5;
  // The rounded value is a multiple of 5, so the smallest one that passes is 10; zero and negative
  // durations end up as 5 as well.
  if (!(rounded >= 6)) return 5;  // also a duration that is not a number
  constexpr double kLargestMinutes = 1e15;  // keeps the conversion defined
  return static_cast<std::int64_t>(std::min(rounded, kLargestMinutes));
}

PanelList panelList(const PanelInputs& inputs, const std::optional<MacTimeEstimate>& estimate,
                          AbsoluteTime now) {
  PanelList content;
  // Worked out once and handed on to timeLeft(), so the rows and the time-left section agree on
  // which devices exist and which are fresh.
  const BatteryRows rows = batteryRows(inputs.macReading, inputs.snapshot, inputs.settings, now);
  const int deviceCount = static_cast<int>(rows.devices.size());
  for (const DeviceRow& row : rows.devices) {
    // The size is read before the push, so the reveal orders of the device rows count from 0.
    content.devices.push_back(DeviceRowContent{
        row.kind, row.reading, std::string(symbolName(row.kind)), deviceName(row.kind, inputs.computerName),
        deviceStatusText(row.kind, row.reading, now),
        levelText(row.reading ? std::optional(row.reading->level) : std::nullopt), isOnPower(row.reading),
        !row.isFresh, static_cast<int>(content.devices.size()), chartKey(inputs, HistoryKey::of(row.kind))});
  }
  content.accessoryDividerOrder = deviceCount;
  const auto nextOrder = [&content, deviceCount] {
    // Must run before its row is pushed, as the index is the current size. With 2 devices the
    // divider has order 2 and the accessories get 3, 4 and so on up to 10 for the eighth; the
    // ninth and later rows also get 10.
    const int index = static_cast<int>(content.accessories.size());
    return deviceCount + std::min(index, panel::kMaxStaggeredAccessories - 1) + 1;
  };
  for (const DesktopRow& row : rows.desktopDevices) {
    const auto level = row.reading ? std::optional(row.reading->level) : std::nullopt;
    content.accessories.push_back(AccessoryRowContent{std::string(symbolName(row.device)), row.device.name,
                                                      desktopStatusText(row, now), level, levelText(level),
                                                      row.device.updatedAt, !row.isFresh, nextOrder(),
                                                      chartKey(inputs, HistoryKey{row.device.id})});
  }
  for (const AccessoryRow& row : rows.accessories) {
    const Accessory& accessory = row.connected.accessory;
    // The series is found by the key made from the accessory's name, so accessories whose names
    // give the same key share one history.
    content.accessories.push_back(AccessoryRowContent{
        std::string(symbolName(accessory.kind, accessory.name)), accessory.name, detailText(accessory), row.level,
        levelText(row.level), row.connected.updatedAt, !row.isFresh, nextOrder(),
        chartKey(inputs, HistoryKey::ofAccessory(matchKey(accessory.name)))});
  }
  // Eight rows still stand at full height; the ninth makes them scroll.
  content.accessoriesScroll = content.accessories.size() >= panel::kAccessoryScrollThreshold;
  // The footer comes last and the divider one step before it. With 2 devices and 10 accessories
  // this is 2 + 8 + 1 = 11, so the divider has order 10, together with the last accessories.
  const int last = deviceCount +
                   std::min(static_cast<int>(content.accessories.size()), panel::kMaxStaggeredAccessories) + 1;
  content.dividerOrder = last - 1;
  if (inputs.showsTimeLeft) {
    content.timeLeft = timeLeft(inputs, rows, estimate, now);
    // The section shares the divider's order, as the pairing block below does, so these parts
    // start moving together.
    if (content.timeLeft) content.timeLeft->revealOrder = last - 1;
  }
  if (!inputs.hasPairedPhone) {
    content.pairingCode = inputs.pairing;
    content.pairingSaved = inputs.isPairingSaved;
    content.pairingOrder = last - 1;
    // Sits inside the unpaired case because the hint is shown under the pairing block and has no
    // place without it.
    if (inputs.desktopLacksBatteryReports) content.batteryPluginHint = std::string(kBatteryPluginHint);
  }
  content.footer = footer(inputs);
  content.footer.revealOrder = last;
  return content;
}

// The inputs, estimate and list time have to be set before build() reads them. No notification is
// sent from here: onChange is still empty, and the owner can read content() right away.
PanelContentModel::PanelContentModel(MainLoop& loop, PanelSource& source)
    : loop_(loop), source_(source), inputs_(source.inputs()), estimate_(source.macTimeEstimate()),
      listNow_(loop.now()) {
  content_ = build();
  listTimer_ = loop_.repeat(panel::kListRefreshSeconds, [this] {
    listNow_ = loop_.now();
    rebuild();
  });
  // This timer renews the estimate but leaves listNow_ alone, so the device texts keep the time of
  // the last list refresh.
  timeLeftTimer_ = loop_.repeat(panel::kTimeLeftRefreshSeconds, [this] {
    // Only the section reads the estimate, and only while it is on screen.
    if (showsSettings_ || !inputs_.showsTimeLeft) return;
    estimate_ = source_.macTimeEstimate();
    rebuild();
  });
}

// Both tasks capture this, so they must be cancelled before the model is gone.
PanelContentModel::~PanelContentModel() {
  loop_.cancel(listTimer_);
  loop_.cancel(timeLeftTimer_);
}

// The flag makes repeated calls harmless: a second heartbeat needs a disappeared() in between.
void PanelContentModel::appeared() {
  if (isVisible_) return;
  isVisible_ = true;
  source_.heartbeatTick();
}

void PanelContentModel::disappeared() {
  isVisible_ = false;
  if (!showsSettings_) return;
  showsSettings_ = false;
  changed();
}

// Takes new inputs but keeps the estimate and the list's time; those move on with their timers.
void PanelContentModel::sourceChanged() {
  inputs_ = source_.inputs();
  rebuild();
}

void PanelContentModel::showSettings() {
  if (showsSettings_) return;
  showsSettings_ = true;
  changed();
}

void PanelContentModel::closeSettings() {
  if (!showsSettings_) return;
  showsSettings_ = false;
  // The settings may have changed what the list shows ("showsTimeLeft").
  inputs_ = source_.inputs();
  // Assigned directly instead of through rebuild(), which stays silent when the list is equal.
  // Leaving the settings has to be announced even then.
  content_ = build();
  changed();
}

void PanelContentModel::toggleOtherTimesLeft() {
  if (!content_.timeLeft || !content_.timeLeft->hasOthers) return;
  // Whether the section is unfolded is kept by the source, not here. The new value is written
  // there first and then read back with the rest of the inputs.
  source_.setShowsOtherTimesLeft(!inputs_.showsOtherTimesLeft);
  sourceChanged();
}

void PanelContentModel::toggleLowPower() {
  const auto& button = content_.footer.lowPowerButton;
  if (!button || !button->isEnabled) return;
  // Nothing is rebuilt here; the label follows once inputs with the new state have been read.
  source_.switchLowPower(!inputs_.lowPower.isOn);
}

void PanelContentModel::toggleChart(const HistoryKey& key) {
  if (chartKey_ == key) {
    chartKey_.reset();
    chartPoints_.clear();
  } else {
    chartKey_ = key;
    chartSpan_ = ChartSpan::day;
    // Read before rebuild(), because its onChange may lead a view straight to chartPoints(). The
    // points are not read again while the chart stays open, also not for another span.
    chartPoints_ = source_.historyPoints(key);
  }
  rebuild();
}

void PanelContentModel::setChartSpan(ChartSpan span) {
  if (!chartKey_ || chartSpan_ == span) return;
  chartSpan_ = span;
  rebuild();
}

// Not const: when the list no longer has a row for the open chart, the chart's key and points are
// dropped as well.
PanelList PanelContentModel::build() {
  PanelList list = panelList(inputs_, estimate_, listNow_);
  if (!chartKey_) return list;
  // The chart stays under its row for as long as the list has that row; a
  // new kind of row with a history key is looked for here too.
  for (const DeviceRowContent& row : list.devices) {
    // chartKey_ has a value here, so a row without a key cannot match.
    if (row.historyKey != chartKey_) continue;
    list.chart = HistoryChartContent{*chartKey_, chartSpan_, listNow_,
                                     rateText(row.reading, shownRate(row.kind, row.reading, !row.isStale,
                                                                     inputs_.history, listNow_))};
    return list;
  }
  // The rows are worked out again because AccessoryRowContent carries no reading or device kind,
  // and desktopRate() needs both.
  const BatteryRows rows = batteryRows(inputs_.macReading, inputs_.snapshot, inputs_.settings, listNow_);
  for (const DesktopRow& row : rows.desktopDevices) {
    if (HistoryKey{row.device.id} != *chartKey_) continue;
    list.chart = HistoryChartContent{*chartKey_, chartSpan_, listNow_,
                                     rateText(row.reading, desktopRate(row, inputs_.namedHistory, listNow_))};
    // Leaves the loop without returning: the chart counts only if the loop below finds a listed
    // row with this key, which a series without points does not have.
    break;
  }
  for (const AccessoryRowContent& row : list.accessories) {
    if (row.historyKey != chartKey_) continue;
    // A chart set above keeps its rate text; a Bluetooth accessory gets a chart without one.
    if (!list.chart) list.chart = HistoryChartContent{*chartKey_, chartSpan_, listNow_, std::nullopt};
    return list;
  }
  // No row has the key any more, so the chart closes for good; it does not reopen by itself if the
  // row comes back.
  list.chart.reset();
  chartKey_.reset();
  chartPoints_.clear();
  return list;
}

void PanelContentModel::rebuild() {
  PanelList next = build();
  // Spares the views a repaint when a timer or source change altered nothing visible. An open
  // chart carries listNow_, so with one unfolded a moved list time counts as a change.
  if (next == content_) return;
  content_ = std::move(next);
  changed();
}

void PanelContentModel::changed() const {
  if (onChange) onChange();
}

}  // namespace voltaro
