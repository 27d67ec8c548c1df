#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Accessory.h"
#include "model/BatteryReading.h"
#include "model/DeviceKind.h"
#include "widget/BatteryEntry.h"

// The widget views' decisions, free of any toolkit: texts, colours by role,
// staleness, and which layout candidate fits, measured through TextMeasure.
// Lengths are the widget's logical units before the desktop scale.

namespace voltaro {

enum class WidgetFamily { small, medium, large };
// "small", "medium", "large" and back; none for anything else.
std::optional<WidgetFamily> widgetFamilyFromText(std::string_view text);
std::string_view text(WidgetFamily family);

enum class FontWeight { regular, medium, semibold, bold };

struct WidgetFont {
  double pointSize = 13;
  FontWeight weight = FontWeight::regular;

  bool operator==(const WidgetFont&) const = default;
};

// The desktop's text styles, in points.
namespace fonts {
inline constexpr WidgetFont caption2{10, FontWeight::regular};
inline constexpr WidgetFont caption{10, FontWeight::regular};
inline constexpr WidgetFont footnote{10, FontWeight::regular};
inline constexpr WidgetFont subheadline{11, FontWeight::regular};
inline constexpr WidgetFont body{13, FontWeight::regular};
inline constexpr WidgetFont headline{13, FontWeight::bold};
inline constexpr WidgetFont title3{15, FontWeight::regular};
inline constexpr WidgetFont title2{17, FontWeight::regular};
// The age-with-state line's second try.
inline constexpr WidgetFont small95{9.5, FontWeight::regular};
constexpr WidgetFont weighted(WidgetFont font, FontWeight weight) { return {font.pointSize, weight}; }
}  // namespace fonts

// Text sizes with the real font, or a fake one in tests.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual double width(std::string_view text, const WidgetFont& font) const = 0;
  virtual double lineHeight(const WidgetFont& font) const = 0;
};

// Texts shrink to this share of their size before they are cut.
inline constexpr double kMinimumTextScale = 0.7;
// Content older than this is drawn at kStaleOpacity.
inline constexpr double kStaleSeconds = 3600;
inline constexpr double kStaleOpacity = 0.5;
// A symbol's frame at a font: square, a little wider than the em.
inline constexpr double kSymbolWidthPerPoint = 1.2;

bool isStale(const std::optional<BatteryReading>& reading, AbsoluteTime now);
double staleOpacity(const std::optional<BatteryReading>& reading, AbsoluteTime now);

// The accessory's shown level clamped to 0–100, as a reading of unknown state
// at the accessory's date; none without any level.
std::optional<BatteryReading> accessoryReading(const ConnectedAccessory& accessory);
bool isStale(const ConnectedAccessory& accessory, AbsoluteTime now);
// Its own symbol when it has one (a desktop device), else its kind's.
std::string accessorySymbol(const ConnectedAccessory& accessory);

// Colours by role; the views resolve them for light or dark.
enum class ColorRole { secondary, label, red };
// No level: secondary; a raw level above 20: label; else red.
ColorRole accessoryLevelColor(const ConnectedAccessory& accessory);

// "–" (en dash) without a reading, else "80%".
std::string percentText(const std::optional<BatteryReading>& reading);
// The accessible texts of a device's and an accessory's cell, naming this
// computer as `computerName` (deviceName's rule).
std::string deviceLabel(DeviceKind kind, std::string_view computerName, const std::optional<BatteryReading>& reading,
                        AbsoluteTime now);
std::string accessoryLabel(const ConnectedAccessory& accessory, std::string_view computerName, AbsoluteTime now);

// How much an age text may say. `short` is spelled short_ (a keyword).
enum class AgeLength { short_, asItFits, normal, withState };

struct TextChoice {
  std::string text;
  WidgetFont font;

  bool operator==(const TextChoice&) const = default;
};

// The candidates in order of preference.
std::vector<TextChoice> ageCandidates(const std::optional<BatteryReading>& reading, AbsoluteTime now,
                                      AgeLength length);
// The first candidate that fits `width` at full size; else the last.
TextChoice chooseAgeText(const std::optional<BatteryReading>& reading, AbsoluteTime now, AgeLength length,
                         double width, const TextMeasure& measure);

// Small widget: rows for up to three devices, else a two-by-two grid of the
// first four, each cell in the first form that fits its height.
bool smallUsesGrid(const std::vector<DeviceKind>& devices);
enum class SmallCellForm { roomy, compact };
double smallCellHeight(SmallCellForm form, const TextMeasure& measure);
SmallCellForm chooseSmallCellForm(double height, const TextMeasure& measure);

// Medium widget: the percentage and age length by the number of devices.
WidgetFont mediumPercentFont(std::size_t deviceCount);
AgeLength mediumAgeLength(std::size_t deviceCount);

// Accessory strip: levels ascending, without a level last, ties by id.
std::vector<ConnectedAccessory> stripOrder(const std::vector<ConnectedAccessory>& accessories);
struct StripChoice {
  std::vector<ConnectedAccessory> items;  // shown, in strip order
  bool showsNames = false;
  std::size_t leftOut = 0;  // the "+N", 0 for none

  bool operator==(const StripChoice&) const = default;
};
inline constexpr WidgetFont kStripFont = fonts::weighted(fonts::caption2, FontWeight::medium);
inline constexpr double kStripItemSpacing = 10;
inline constexpr double kStripInnerSpacing = 3;
std::string plusText(std::size_t leftOut);
double stripWidth(const StripChoice& choice, const TextMeasure& measure);
// None without accessories; else the first candidate that fits `width`
// (names first when asked for, then `limit` … 1 items without names).
std::optional<StripChoice> chooseStrip(const std::vector<ConnectedAccessory>& accessories, std::size_t limit,
                                       bool showsNames, double width, const TextMeasure& measure);

// Large widget's accessory list: how many are listed and how many summed up
// in "and N more".
struct ListChoice {
  std::size_t shown = 0;
  std::size_t hidden = 0;

  bool operator==(const ListChoice&) const = default;
};
inline constexpr double kLargeListSpacing = 8;
inline constexpr const char* kNoAccessoriesText = "No other Bluetooth devices connected";
std::string moreText(std::size_t hidden);
double largeListHeight(const ListChoice& choice, const TextMeasure& measure);
// The first of the candidates for 10, 9, … 4 rows that fits `height`; the
// last when none does.
ListChoice chooseLargeList(std::size_t accessoryCount, double height, const TextMeasure& measure);

}  // namespace voltaro
