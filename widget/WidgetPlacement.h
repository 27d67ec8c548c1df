#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Json.h"
#include "base/Status.h"
#include "widget/WidgetLayout.h"

namespace voltaro {

// Where the widget sits and how big it is, kept in its own document
// ("<config>/<widget identifier>/Placement.json"). A missing or unreadable
// file means a small widget placed by the window manager.
struct WidgetPlacement {
  WidgetFamily family = WidgetFamily::small;
  std::optional<int> x;  // top left on the desktop, logical pixels; both or neither
  std::optional<int> y;

  bool operator==(const WidgetPlacement&) const = default;
};

inline constexpr const char* kPlacementFileName = "Placement.json";

OrderedJson toJson(const WidgetPlacement& placement);
std::optional<WidgetPlacement> placementFromJson(const Json& json);

WidgetPlacement loadPlacement(const std::filesystem::path& file);
Status savePlacement(const WidgetPlacement& placement, const std::filesystem::path& file);

// The desktop entry that starts the widget at login while it is placed:
// "<autostart folder>/<widget identifier>.desktop".
std::string widgetAutostartEntry(const std::filesystem::path& executable);
Status writeAutostartEntry(const std::filesystem::path& entryFile, const std::filesystem::path& executable);
Status removeAutostartEntry(const std::filesystem::path& entryFile);

}  // namespace voltaro
