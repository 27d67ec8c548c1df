#pragma once

#include <string_view>

namespace voltaro {

// The widget's kind, the one whose timelines the application reloads.
inline constexpr std::string_view kWidgetKind = "VoltaroMacWidget";

// The widget host. Called on the main thread only; fire and forget: the host
// asks the widget's provider for new timelines when it gets to it, and a host
// that is not running simply ignores the call.
class WidgetCenter {
 public:
  virtual ~WidgetCenter() = default;
  virtual void reloadTimelines(std::string_view kind) = 0;
};

}  // namespace voltaro
