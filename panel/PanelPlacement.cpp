/*
 * Decides at which point, on which screen and against which edge the panel opens, and computes its
 * rectangle there. resolveAnchor() tries the known points in order of preference and lets
 * anchorAt() turn the first one that lies on a screen into an anchor; heightLimit() and frame()
 * then work from that anchor alone. Edges are judged by comparing a screen's available area with
 * its geometry, so withWorkAreas() has to be applied before an anchor is resolved to have any
 * effect on it. The y axis grows downwards, and right and bottom edges lie just outside their
 * rectangle.
 */
#include "panel/PanelPlacement.h"

#include <algorithm>

namespace voltaro {
namespace {

double right(const ScreenRect& r) { return r.x + r.width; }
double bottom(const ScreenRect& r) { return r.y + r.height; }

// Centres `length` on `centre` within [low, high], margins kept; the low
// margin wins when the range is too short.
double clampedStart(double centre, double length, double low, double high) {
  const double margin = PanelPlacement::kMarginInPoints;
  double start = centre - length / 2;
  // The high end is applied first and the low end last, which is what lets the low margin win. A
  // length of 360 centred on 1900 in 0 to 1920 would start at 1720 and is pulled back to 1560 less
  // the margin.
  start = std::min(start, high - length - margin);
  return std::max(start, low + margin);
}

}  // namespace

std::optional<PanelAnchor> PanelPlacement::anchorAt(ScreenPoint point, const std::vector<PanelScreen>& screens) {
  for (const PanelScreen& screen : screens) {
    if (!screen.geometry.contains(point)) continue;
    const ScreenRect& free = screen.available;
    TrayEdge edge;
    // Above and below are tested before left and right, so a point in a corner outside the free
    // area both ways counts as top or bottom. A point inside the free area goes to the nearer
    // half: with y from 0 to 1000, 300 is top and 500 already bottom.
    if (point.y < free.y) edge = TrayEdge::top;
    else if (point.y >= bottom(free)) edge = TrayEdge::bottom;
    else if (point.x < free.x) edge = TrayEdge::left;
    else if (point.x >= right(free)) edge = TrayEdge::right;
    else edge = point.y < free.y + free.height / 2 ? TrayEdge::top : TrayEdge::bottom;
    return PanelAnchor{point, screen, edge};
  }
  return std::nullopt;
}

double PanelPlacement::heightLimit(const PanelAnchor& anchor) {
  const ScreenRect& free = anchor.screen.available;
  // A top panel hangs from the bar's lower edge, or from the point when it is
  // inside; a bottom one stands on the bar's upper edge or on the point.
  const double edge = std::clamp(anchor.point.y, free.y, bottom(free));
  switch (anchor.edge) {
    case TrayEdge::top:
      return std::max(0.0, bottom(free) - edge - kMarginInPoints);
    case TrayEdge::bottom:
      return std::max(0.0, edge - free.y - kMarginInPoints);
    case TrayEdge::left:
    case TrayEdge::right:
      return std::max(0.0, free.height - 2 * kMarginInPoints);
  }
  return 0;
}

ScreenRect PanelPlacement::frame(const PanelAnchor& anchor, PanelSize size) {
  const ScreenRect& free = anchor.screen.available;
  const ScreenPoint p = anchor.point;
  // The height is cut to the limit before any position is worked out, since the bottom case and
  // the centring below depend on the final height. The width is taken as it is.
  ScreenRect result{0, 0, size.width, std::max(0.0, std::min(size.height, heightLimit(anchor)))};
  const double edge = std::clamp(p.y, free.y, bottom(free));
  switch (anchor.edge) {
    case TrayEdge::top:
      result.y = edge;
      result.x = clampedStart(p.x, size.width, free.x, right(free));
      break;
    case TrayEdge::bottom:
      // The lower side stays on the edge, so a panel that grows extends upwards.
      result.y = edge - result.height;
      result.x = clampedStart(p.x, size.width, free.x, right(free));
      break;
    case TrayEdge::left:
    case TrayEdge::right: {
      result.y = clampedStart(p.y, result.height, free.y, bottom(free));
      result.x = anchor.edge == TrayEdge::left ? free.x : right(free) - size.width;
      break;
    }
  }
  return result;
}

std::vector<PanelScreen> withWorkAreas(std::vector<PanelScreen> screens, const std::vector<ScreenRect>& areas) {
  for (PanelScreen& screen : screens) {
    // A screen whose available area already differs from its geometry keeps it.
    if (screen.available != screen.geometry) continue;
    const ScreenRect& g = screen.geometry;
    for (const ScreenRect& area : areas) {
      // Takes the first non-empty area that lies wholly within the screen, so one that spans two
      // screens fits neither.
      if (area.x >= g.x && area.y >= g.y && right(area) <= right(g) && bottom(area) <= bottom(g) && area.width > 0 &&
          area.height > 0) {
        screen.available = area;
        break;
      }
    }
  }
  return screens;
}

namespace {

bool hasBottomBar(const PanelScreen& screen) {
  // With a bar at the top as well this is false, so the top is preferred.
  return screen.available.y <= screen.geometry.y && bottom(screen.available) < bottom(screen.geometry);
}

// The pointer's place along the bar of its screen: on the bar's side of the
// free area (the top when no bar is known), as a click on the bar would be.
std::optional<ScreenPoint> alongTheBar(std::optional<ScreenPoint> pointer, const std::vector<PanelScreen>& screens) {
  if (!pointer) return std::nullopt;
  for (const PanelScreen& screen : screens) {
    if (!screen.geometry.contains(*pointer)) continue;
    const ScreenRect& free = screen.available;
    if (!free.contains(*pointer)) return pointer;  // already on a bar
    // The first position below the free area, which anchorAt() reads as bottom: with free y from 0
    // to 1040, a pointer at (800, 500) becomes (800, 1040). The top case uses the last position
    // above the free area for the same reason.
    if (hasBottomBar(screen)) return ScreenPoint{pointer->x, bottom(free)};
    if (free.y > screen.geometry.y) return ScreenPoint{pointer->x, free.y - 1};
    return ScreenPoint{pointer->x, screen.geometry.y};
  }
  return std::nullopt;
}

}  // namespace

ResolvedAnchor resolveAnchor(const AnchorSources& sources, const std::vector<PanelScreen>& screens) {
  const auto tryPoint = [&](std::optional<ScreenPoint> point, AnchorSource source) -> std::optional<ResolvedAnchor> {
    if (!point) return std::nullopt;
    // A point that lies on none of the screens is passed over, and the next source gets its turn.
    if (auto anchor = PanelPlacement::anchorAt(*point, screens)) return ResolvedAnchor{*anchor, source};
    return std::nullopt;
  };
  std::optional<ScreenPoint> iconCentre;
  if (sources.iconGeometry && sources.iconGeometry->width > 0 && sources.iconGeometry->height > 0) {
    const ScreenRect& icon = *sources.iconGeometry;
    iconCentre = ScreenPoint{icon.x + icon.width / 2, icon.y + icon.height / 2};
  }
  // The order of this list is the order of preference.
  for (auto found :
       {tryPoint(sources.trayHost, AnchorSource::trayHost), tryPoint(sources.lastTrayHost, AnchorSource::lastTrayHost),
        tryPoint(iconCentre, AnchorSource::iconGeometry),
        tryPoint(alongTheBar(sources.pointer, screens), AnchorSource::pointer)}) {
    if (found) return *found;
  }
  if (screens.empty()) return {};
  const PanelScreen& primary = screens.front();
  // One in from the right edge, which itself lies outside: a screen from 0 to 1920 gives 1919.
  const double cornerX = right(primary.geometry) - 1;
  const ScreenPoint corner = hasBottomBar(primary) ? ScreenPoint{cornerX, bottom(primary.available)}
                                                   : ScreenPoint{cornerX, primary.geometry.y};
  if (auto found = tryPoint(corner, AnchorSource::barCorner)) return *found;
  return {};
}

}  // namespace voltaro
