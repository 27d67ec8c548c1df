/*
 * Decides the widget's texts, colours and layout candidates as plain values, so the painting code
 * only has to draw the result. The fitting choices share one pattern: candidates go from most to
 * least wanted, are measured through TextMeasure, and the first that fits wins, with the last
 * taken when none does. The width and height functions repeat the spacing the painters use, so a
 * change on one side needs the same change on the other. Nothing is stored between calls.
 */
#include "widget/WidgetLayout.h"

#include <algorithm>

#include "model/DeviceNames.h"

namespace voltaro {
namespace {

constexpr std::int64_t kRedLevelLimit = 20;  // at or below: red
constexpr std::size_t kGridDeviceCount = 4;
constexpr double kSmallRoomySpacing = 1;
constexpr double kSmallImageScale = 0.8;  // the compact cell's smaller symbol

// Hosts are joined in the order given, with the separator only between names, so a single host
// yields its bare name.
std::string hostNames(const std::vector<DeviceKind>& hosts, std::string_view computerName) {
  std::string names;
  for (DeviceKind host : hosts) {
    if (!names.empty()) names += " & ";
    names += deviceName(host, computerName);
  }
  return names;
}

double symbolWidth(const WidgetFont& font) { return font.pointSize * kSymbolWidthPerPoint; }

// paintLarge works out the same maximum for its accessory rows. The symbol sets a floor of 10 *
// 1.2 = 12, even with a font whose lines are lower.
double largeRowHeight(const TextMeasure& measure) {
  return std::max({measure.lineHeight(fonts::footnote),
                   measure.lineHeight(fonts::weighted(fonts::footnote, FontWeight::semibold)),
                   symbolWidth(fonts::footnote)});
}

}  // namespace

// Going through text() keeps both directions in step. The match is exact, so "Small" gives none.
std::optional<WidgetFamily> widgetFamilyFromText(std::string_view name) {
  for (WidgetFamily family : {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large}) {
    if (text(family) == name) return family;
  }
  return std::nullopt;
}

std::string_view text(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small: return "small";
    case WidgetFamily::medium: return "medium";
    case WidgetFamily::large: return "large";
  }
  // Reached only by a value outside the enum.
  return "small";
}

// The limit itself still counts as fresh: 3600 seconds is not stale, 3601 is. A missing reading is
// not stale either, so its dash keeps full opacity.
bool isStale(const std::optional<BatteryReading>& reading, AbsoluteTime now) {
  return reading && now - reading->updatedAt > kStaleSeconds;
}

double staleOpacity(const std::optional<BatteryReading>& reading, AbsoluteTime now) {
  return isStale(reading, now) ? kStaleOpacity : 1.0;
}

// A raw level of 130 becomes 100 here, which keeps the drawn and the accessible percentage in
// range and equal.
std::optional<BatteryReading> accessoryReading(const ConnectedAccessory& accessory) {
  const std::optional<std::int64_t> level = shownLevel(accessory.accessory);
  if (!level) return std::nullopt;
  return BatteryReading{std::clamp<std::int64_t>(*level, 0, 100), ChargeState::unknown, accessory.updatedAt};
}

bool isStale(const ConnectedAccessory& accessory, AbsoluteTime now) {
  return isStale(accessoryReading(accessory), now);
}

ColorRole accessoryLevelColor(const ConnectedAccessory& accessory) {
  const std::optional<std::int64_t> level = shownLevel(accessory.accessory);
  if (!level) return ColorRole::secondary;
  return *level > kRedLevelLimit ? ColorRole::label : ColorRole::red;
}

std::string percentText(const std::optional<BatteryReading>& reading) {
  if (!reading) return "\u2013";
  return std::to_string(reading->level) + "%";
}

std::string deviceLabel(DeviceKind kind, std::string_view computerName, const std::optional<BatteryReading>& reading,
                        AbsoluteTime now) {
  std::string label = deviceName(kind, computerName);
  if (!reading) return label + ", no reading yet";
  return label + ", " + std::to_string(reading->level) + " percent, " + std::string(text(reading->state)) +
         ", updated " + ageText(reading->updatedAt, now);
}

std::string accessorySymbol(const ConnectedAccessory& accessory) {
  return accessory.symbol.value_or(std::string(symbolName(accessory.accessory.kind, accessory.accessory.name)));
}

std::string accessoryLabel(const ConnectedAccessory& accessory, std::string_view computerName, AbsoluteTime now) {
  std::string label = accessory.accessory.name + ", ";
  if (const std::optional<BatteryReading> level = accessoryReading(accessory)) {
    label += std::to_string(level->level) + " percent";
  } else {
    label += "battery unknown";
  }
  return label + ", connected to " + hostNames(accessory.hosts, computerName) + ", updated " + ageText(accessory.updatedAt, now);
}

// The list has at least one element in each case, which lets chooseAgeText fall back on its last
// one.
std::vector<TextChoice> ageCandidates(const std::optional<BatteryReading>& reading, AbsoluteTime now,
                                      AgeLength length) {
  const TextChoice shortText{reading ? ageText(reading->updatedAt, now) : "No reading", fonts::caption2};
  const TextChoice normalText{reading ? "Updated " + ageText(reading->updatedAt, now) : "No reading yet",
                              fonts::caption2};
  switch (length) {
    case AgeLength::short_: return {shortText};
    case AgeLength::normal: return {normalText};
    case AgeLength::asItFits: return {normalText, shortText};
    // The full line is tried at 10 points, then at 9.5, before the state is dropped. Without a
    // reading there is no state to add.
    case AgeLength::withState: {
      if (!reading) return {normalText};
      const std::string withState = std::string(text(reading->state)) + " \u00b7 " + normalText.text;
      return {{withState, fonts::caption2}, {withState, fonts::small95}, normalText};
    }
  }
  return {normalText};
}

TextChoice chooseAgeText(const std::optional<BatteryReading>& reading, AbsoluteTime now, AgeLength length,
                         double width, const TextMeasure& measure) {
  std::vector<TextChoice> candidates = ageCandidates(reading, now, length);
  for (TextChoice& candidate : candidates) {
    if (measure.width(candidate.text, candidate.font) <= width) return std::move(candidate);
  }
  // Returned even when too wide; drawTextLine then shrinks or cuts it.
  return std::move(candidates.back());
}

bool smallUsesGrid(const std::vector<DeviceKind>& devices) { return devices.size() >= kGridDeviceCount; }

// Must match the steps paintSmallGrid takes down a cell. With line heights of 16 for headline and
// 12 for the others, roomy needs 12 + 1 + 16 + 1 + 12 = 42 and compact max(9.6, 12) + 12 = 24.
double smallCellHeight(SmallCellForm form, const TextMeasure& measure) {
  if (form == SmallCellForm::roomy) {
    // Symbol and battery in caption, the percentage in headline, the age.
    const double top = std::max(measure.lineHeight(fonts::caption), fonts::caption.pointSize);
    return top + kSmallRoomySpacing + measure.lineHeight(fonts::headline) + kSmallRoomySpacing +
           measure.lineHeight(fonts::caption2);
  }
  const double top = std::max(measure.lineHeight(fonts::caption) * kSmallImageScale,
                              measure.lineHeight(fonts::weighted(fonts::footnote, FontWeight::semibold)));
  return top + measure.lineHeight(fonts::caption2);
}

SmallCellForm chooseSmallCellForm(double height, const TextMeasure& measure) {
  return smallCellHeight(SmallCellForm::roomy, measure) <= height ? SmallCellForm::roomy : SmallCellForm::compact;
}

WidgetFont mediumPercentFont(std::size_t deviceCount) {
  return fonts::weighted(deviceCount < kGridDeviceCount ? fonts::title2 : fonts::title3, FontWeight::bold);
}

AgeLength mediumAgeLength(std::size_t deviceCount) {
  return deviceCount < kGridDeviceCount ? AgeLength::normal : AgeLength::asItFits;
}

// Works on a copy, so the entry's own order stays. Levels 55, none and 15 come out as 15, 55,
// none, so the lowest batteries are the last to go when chooseStrip shortens the strip.
std::vector<ConnectedAccessory> stripOrder(const std::vector<ConnectedAccessory>& accessories) {
  std::vector<ConnectedAccessory> sorted = accessories;
  std::stable_sort(sorted.begin(), sorted.end(), [](const ConnectedAccessory& a, const ConnectedAccessory& b) {
    const std::optional<std::int64_t> la = shownLevel(a.accessory);
    const std::optional<std::int64_t> lb = shownLevel(b.accessory);
    if (la.has_value() != lb.has_value()) return la.has_value();
    // Here both have a level or both lack one, so testing la alone is enough before reading *lb.
    if (la && *la != *lb) return *la < *lb;
    return a.id < b.id;
  });
  return sorted;
}

std::string plusText(std::size_t leftOut) { return "+" + std::to_string(leftOut); }

double stripWidth(const StripChoice& choice, const TextMeasure& measure) {
  double width = 0;
  for (const ConnectedAccessory& item : choice.items) {
    // An item is at least its symbol wide, so a zero width marks the first one. Two nameless items
    // with percentages 20 wide need 35 + 10 + 35 = 80.
    if (width > 0) width += kStripItemSpacing;
    width += symbolWidth(kStripFont) + kStripInnerSpacing +
             measure.width(percentText(accessoryReading(item)), kStripFont);
    if (choice.showsNames) width += measure.width(item.accessory.name, kStripFont) + kStripInnerSpacing;
  }
  if (choice.leftOut > 0) width += kStripItemSpacing + measure.width(plusText(choice.leftOut), kStripFont);
  return width;
}

std::optional<StripChoice> chooseStrip(const std::vector<ConnectedAccessory>& accessories, std::size_t limit,
                                       bool showsNames, double width, const TextMeasure& measure) {
  if (accessories.empty() || limit == 0) return std::nullopt;
  const std::vector<ConnectedAccessory> sorted = stripOrder(accessories);
  const auto candidate = [&](std::size_t n, bool names) {
    // A limit above the count is cut to it, which keeps the iterators in range; the first
    // candidates may then be equal.
    n = std::min(n, sorted.size());
    return StripChoice{{sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n)}, names, sorted.size() - n};
  };
  std::vector<StripChoice> candidates;
  if (showsNames) candidates.push_back(candidate(limit, true));
  // With 7 accessories and a limit of 5 this tries 5 items and "+2", then 4 and "+3", down to 1
  // and "+6". The limit is at least 1 here, so the list is not empty when its last element is
  // taken.
  for (std::size_t n = limit; n >= 1; --n) candidates.push_back(candidate(n, false));
  for (StripChoice& choice : candidates) {
    if (stripWidth(choice, measure) <= width) return std::move(choice);
  }
  return std::move(candidates.back());
}

std::string moreText(std::size_t hidden) { return "and " + std::to_string(hidden) + " more"; }

double largeListHeight(const ListChoice& choice, const TextMeasure& measure) {
  // Zero is handled first because shown - 1 would wrap around below. Nine rows of 12 and a summary
  // line of 12 need 9 * 12 + 8 * 8 + 8 + 12 = 192.
  if (choice.shown == 0) return measure.lineHeight(fonts::caption);
  double height = static_cast<double>(choice.shown) * largeRowHeight(measure) +
                  static_cast<double>(choice.shown - 1) * kLargeListSpacing;
  if (choice.hidden > 0) height += kLargeListSpacing + measure.lineHeight(fonts::caption);
  return height;
}

ListChoice chooseLargeList(std::size_t accessoryCount, double height, const TextMeasure& measure) {
  ListChoice choice;
  for (std::size_t n = 10; n >= 4; --n) {
    // When not all fit in n rows, one row goes to the summary line: 12 accessories give 9 shown
    // and 3 hidden at n = 10, and 3 shown and 9 hidden at n = 4. Four or fewer are listed in full
    // whatever the height.
    const std::size_t shown = accessoryCount <= n ? accessoryCount : n - 1;
    choice = ListChoice{shown, accessoryCount - shown};
    if (largeListHeight(choice, measure) <= height) return choice;
  }
  return choice;
}

}  // namespace voltaro
