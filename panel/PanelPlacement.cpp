/*
 * Turns a point near the tray into the rectangle of the panel window. resolveAnchor ranks the
 * candidate points, anchorAt turns a point on a screen into an anchor with its tray edge, and
 * frame fits a content size to that anchor. Nothing is stored between calls. Since y grows
 * downwards, a bar at the top lies at smaller y than the free area.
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
  // Length 360 centred on 1900 within [0, 1920] would start at 1720; the high margin pulls it back
  // to 1920 - 360 - 8 = 1552.
  double start = centre - length / 2;
  start = std::min(start, high - length - margin);
  return std::max(start, low + margin);
}

}  // namespace

std::optional<PanelAnchor> PanelPlacement::anchorAt(ScreenPoint point, const std::vector<PanelScreen>& screens) {
  for (const PanelScreen& screen : screens) {
    if (!screen.geometry.contains(point)) continue;
    const ScreenRect& free = screen.available;
    TrayEdge edge;
    // Top and bottom are tested first, so a point beyond two sides at once, in a corner, counts as
    // one of them. The far edges belong to the bar: with a free area ending at y 1040, a point at
    // 1040 is on the bottom.
    if (point.y < free.y) edge = TrayEdge::top;
    else if (point.y >= bottom(free)) edge = TrayEdge::bottom;
    else if (point.x < free.x) edge = TrayEdge::left;
    else if (point.x >= right(free)) edge = TrayEdge::right;
    else edge = point.y < free.y + free.height / 2 ? TrayEdge::top : TrayEdge::bottom;
    return PanelAnchor{point, screen, edge};
  }
  return std::nullopt;
}

ScreenRect PanelPlacement::frame(const PanelAnchor& anchor, PanelSize size) {
  const ScreenRect& free = anchor.screen.available;
  const ScreenPoint p = anchor.point;
  ScreenRect result{0, 0, size.width, size.height};
  switch (anchor.edge) {
    case TrayEdge::top: {
      // Hangs from the bar's lower edge, or from the point when it is inside.
      const double top = std::clamp(p.y, free.y, bottom(free));
      // With free y from 30 to 1080 and the point at 10, top is 30 and the height at most 1080 -
      // 30 - 8 = 1042. The outer max prevents a negative height when the point is close to the far
      // edge.
      result.height = std::max(0.0, std::min(size.height, bottom(free) - top - kMarginInPoints));
      result.y = top;
      result.x = clampedStart(p.x, size.width, free.x, right(free));
      break;
    }
    case TrayEdge::bottom: {
      const double base = std::clamp(p.y, free.y, bottom(free));
      result.height = std::max(0.0, std::min(size.height, base - free.y - kMarginInPoints));
      // Uses the limited height, not the requested one, so the lower edge stays on the base when
      // the content is cut.
      result.y = base - result.height;
      result.x = clampedStart(p.x, size.width, free.x, right(free));
      break;
    }
    case TrayEdge::left:
    case TrayEdge::right: {
      // A side bar leaves both ends of the height free, hence two margins. The next line centres
      // this limited height, so it has to come first.
      result.height = std::max(0.0, std::min(size.height, free.height - 2 * kMarginInPoints));
      result.y = clampedStart(p.y, result.height, free.y, bottom(free));
      result.x = anchor.edge == TrayEdge::left ? free.x : right(free) - size.width;
      break;
    }
  }
  return result;
}

ResolvedAnchor resolveAnchor(const AnchorSources& sources, const std::vector<PanelScreen>& screens) {
  const auto tryPoint = [&](std::optional<ScreenPoint> point, AnchorSource source) -> std::optional<ResolvedAnchor> {
    if (!point) return std::nullopt;
    if (auto anchor = PanelPlacement::anchorAt(*point, screens)) return ResolvedAnchor{*anchor, source};
    return std::nullopt;
  };
  std::optional<ScreenPoint> iconCentre;
  // An icon window without area gives no centre, and the search goes on to the next source.
  if (sources.iconGeometry && sources.iconGeometry->width > 0 && sources.iconGeometry->height > 0) {
    const ScreenRect& icon = *sources.iconGeometry;
    iconCentre = ScreenPoint{icon.x + icon.width / 2, icon.y + icon.height / 2};
  }
  // All four lookups run before the loop starts; their order in this list is the ranking.
  for (auto found : {tryPoint(sources.trayHost, AnchorSource::trayHost),
                     tryPoint(iconCentre, AnchorSource::iconGeometry),
                     tryPoint(sources.pointer, AnchorSource::pointer),
                     tryPoint(sources.lastGood, AnchorSource::lastGood)}) {
    if (found) return *found;
  }
  if (screens.empty()) return {};
  const ScreenRect& primary = screens.front().geometry;
  // One unit in from the right edge: a screen 1920 wide at x 0 gives x 1919.
  const ScreenPoint corner{right(primary) - 1, primary.y};
  if (auto found = tryPoint(corner, AnchorSource::primaryCorner)) return *found;
  return {};
}

}  // namespace voltaro
