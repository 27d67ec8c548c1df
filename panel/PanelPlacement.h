#pragma once

#include <optional>
#include <vector>

#include "tray/StatusPanel.h"

namespace voltaro {

// One screen in global logical coordinates, y growing downwards: its whole
// area and the part that the desktop's bars leave free.
struct PanelScreen {
  ScreenRect geometry;
  ScreenRect available;
  bool operator==(const PanelScreen&) const = default;
};

// Which side of the free area the tray sits on.
enum class TrayEdge { top, bottom, left, right };

struct PanelSize {
  double width = 0;
  double height = 0;
  bool operator==(const PanelSize&) const = default;
};

// Where the panel hangs from, fixed for one presentation.
struct PanelAnchor {
  ScreenPoint point;
  PanelScreen screen;
  TrayEdge edge = TrayEdge::top;
  bool operator==(const PanelAnchor&) const = default;

  // A panel standing on a bottom bar grows upwards; every other one hangs
  // from its top edge, so its unroll and slide run downwards.
  bool hangsFromTop() const { return edge != TrayEdge::bottom; }
};

// Places the panel window: 8 points clear of the free area's far edges, no
// taller than the space that leaves, centred on the anchor along the bar and
// clamped to the free area (the left or top margin wins when it is too small).
struct PanelPlacement {
  static constexpr double kMarginInPoints = 8;

  // The anchor for `point`, or none when it lies on no screen. The tray edge
  // is the side of the free area the point lies beyond; a point inside the
  // free area counts as top in its upper half and bottom in its lower half.
  static std::optional<PanelAnchor> anchorAt(ScreenPoint point, const std::vector<PanelScreen>& screens);

  // The window frame for content of `size` hanging from `anchor`.
  static ScreenRect frame(const PanelAnchor& anchor, PanelSize size);
  // The tallest frame that `anchor` leaves room for; taller content scrolls.
  static double heightLimit(const PanelAnchor& anchor);
};

// The screens with the free areas the compositor told, for those whose own
// free area is all of them: each takes the first area that lies within it.
std::vector<PanelScreen> withWorkAreas(std::vector<PanelScreen> screens, const std::vector<ScreenRect>& areas);

// The places an anchor may come from, most trusted first. Each is absent when
// the session cannot tell.
struct AnchorSources {
  std::optional<ScreenPoint> trayHost;      // where the host says this click was
  std::optional<ScreenPoint> lastTrayHost;  // where a host said the last click was
  std::optional<ScreenRect> iconGeometry;   // the embedded tray icon's window
  std::optional<ScreenPoint> pointer;       // X11 sessions only
};

enum class AnchorSource { trayHost, lastTrayHost, iconGeometry, pointer, barCorner, none };

struct ResolvedAnchor {
  PanelAnchor anchor;
  AnchorSource source = AnchorSource::none;
  bool operator==(const ResolvedAnchor&) const = default;
};

// The first source whose point lies on a screen, else the right-hand corner of
// the primary screen (`screens.front()`) on the side its bar takes (the top
// when it has none at the bottom); with no screen at all, an anchor at the
// origin on an all-zero screen. The pointer counts only for where along the
// bar: the panel still hangs from the bar's edge, not from the pointer.
ResolvedAnchor resolveAnchor(const AnchorSources& sources, const std::vector<PanelScreen>& screens);

}  // namespace voltaro
