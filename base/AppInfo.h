#pragma once

#include <optional>
#include <string>

namespace voltaro {

// What the application knows about itself: the counterpart of a bundle's
// information dictionary. Values come from the build (cmake/Voltaro.cmake);
// tests build their own to cover absent entries.
struct AppInfo {
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> shortVersion;
  // The "VoltaroAppGroup" entry: names the folder shared with the widget.
  std::optional<std::string> groupIdentifier;

  bool operator==(const AppInfo&) const = default;
};

// The application's own information.
AppInfo applicationInfo();
// The widget's: the application's identifier followed by ".widget".
AppInfo widgetInfo();

}  // namespace voltaro
