/*
 * Checks the geometry that turns a place on the desktop into a panel rectangle, using plain values
 * with no window or event loop. Screens go in as pairs of full and available rectangles, and the
 * gap between the two marks the bar. An anchor comes either straight from a point through
 * anchorAt, or from a ranked set of candidate places through resolveAnchor, and frame and
 * heightLimit then work from that anchor and the content size. Coordinates grow right and down,
 * and screens can sit side by side. The tests share only the screen builder and keep no state, so
 * their order doesn't matter.
 */
#include "panel/PanelPlacement.h"

#include <gtest/gtest.h>

#include <string>

namespace voltaro {
namespace {

// A 1440×900 screen with a 30-point bar along the given edge.
PanelScreen screenWithBar(TrayEdge edge, double x = 0) {
  // Both rectangles start equal, which is how a screen with no known bar looks; the switch then
  // takes the bar's strip out of the available one. A non-zero x moves the whole screen right, to
  // stand in for a second monitor.
  PanelScreen s{{x, 0, 1440, 900}, {x, 0, 1440, 900}};
  switch (edge) {
    case TrayEdge::top: s.available = {x, 30, 1440, 870}; break;
    case TrayEdge::bottom: s.available = {x, 0, 1440, 870}; break;
    // Side bars take 48 points of width, not 30, leaving 1440 - 48 = 1392. The left and right
    // cases below rely on these numbers.
    case TrayEdge::left: s.available = {x + 48, 0, 1392, 900}; break;
    case TrayEdge::right: s.available = {x, 0, 1392, 900}; break;
  }
  return s;
}

// One row of the placement table. When edge is empty the loop stops before comparing, so frame and
// hangsFromTop carry no meaning in that row. hangsFromTop stays true for side bars too; only rows
// that stand on something set it to false.
struct Case {
  std::string name;
  std::vector<PanelScreen> screens;
  ScreenPoint point;
  PanelSize content;
  std::optional<TrayEdge> edge;  // none: the point is on no screen
  ScreenRect frame;
  bool hangsFromTop = true;
};

TEST(PanelPlacementTest, PlacesThePanelAgainstEachKindOfBar) {
  const PanelSize panel{360, 400};
  // Along a horizontal bar the panel is centred on the point, then kept 8 points inside the
  // screen. A click at x 1420 would start at 1420 - 180 = 1240 and end at 1600, so it moves back
  // to 1440 - 8 - 360 = 1072. On the 300-point screen that right-hand limit is negative (-68), so
  // the left margin of 8 has to be applied last. The far edge is exclusive: x 1440 is off a screen
  // that starts at 0.
  const std::vector<Case> cases = {
      {"top bar, item near the right edge: 8 points inside", {screenWithBar(TrayEdge::top)}, {1420, 15}, panel,
       TrayEdge::top, {1440 - 8 - 360, 30, 360, 400}},
      {"top bar, item near the left edge: 8 points from the left", {screenWithBar(TrayEdge::top)}, {20, 15}, panel,
       TrayEdge::top, {8, 30, 360, 400}},
      {"top bar, item in the middle: centred", {screenWithBar(TrayEdge::top)}, {700, 15}, panel, TrayEdge::top,
       {520, 30, 360, 400}},
      {"bottom panel: stands on the bar, mirrored", {screenWithBar(TrayEdge::bottom)}, {1400, 885}, panel,
       TrayEdge::bottom, {1072, 470, 360, 400}, false},
      {"left panel: beside the bar, centred on the item", {screenWithBar(TrayEdge::left)}, {20, 450}, panel,
       TrayEdge::left, {48, 250, 360, 400}},
      {"right panel near the bottom: 8 points above the bottom", {screenWithBar(TrayEdge::right)}, {1420, 880},
       panel, TrayEdge::right, {1032, 900 - 8 - 400, 360, 400}},
      {"content taller than the screen: cut 8 points above the bottom", {screenWithBar(TrayEdge::top)},
       {700, 15}, {360, 2000}, TrayEdge::top, {520, 30, 360, 900 - 30 - 8}},
      {"content taller than a bottom panel's screen: 8 points below the top", {screenWithBar(TrayEdge::bottom)},
       {700, 885}, {360, 2000}, TrayEdge::bottom, {520, 8, 360, 870 - 8}, false},
      {"narrow screen: the left margin wins", {{{0, 0, 300, 600}, {0, 24, 300, 576}}}, {280, 10}, panel,
       TrayEdge::top, {8, 24, 360, 400}},
      {"no bar, point in the upper half: hangs from the point", {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}},
       {1439, 0}, panel, TrayEdge::top, {1072, 0, 360, 400}},
      {"no bar, point in the lower half: stands on the point", {{{0, 0, 1440, 900}, {0, 0, 1440, 900}}},
       {700, 800}, panel, TrayEdge::bottom, {520, 400, 360, 400}, false},
      {"second screen to the right: its own bar", {screenWithBar(TrayEdge::top), screenWithBar(TrayEdge::top, 1440)},
       {2870, 15}, panel, TrayEdge::top, {2880 - 8 - 360, 30, 360, 400}},
      {"a point outside every screen", {screenWithBar(TrayEdge::top)}, {-5, 15}, panel, std::nullopt, {}},
      {"a point just past the last column", {screenWithBar(TrayEdge::top)}, {1440, 15}, panel, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PanelAnchor> anchor = PanelPlacement::anchorAt(c.point, c.screens);
    // Stops the whole test on a mismatch, so that c.edge is known to hold a value when it is
    // dereferenced below.
    ASSERT_EQ(anchor.has_value(), c.edge.has_value());
    if (!anchor) continue;
    EXPECT_EQ(anchor->edge, *c.edge);
    EXPECT_EQ(anchor->hangsFromTop(), c.hangsFromTop);
    EXPECT_EQ(PanelPlacement::frame(*anchor, c.content), c.frame);
  }
}

TEST(PanelPlacementTest, TakesTheFirstSourceThatLiesOnAScreen) {
  // The bars sit on opposite edges, so an expected point also shows which screen's bar was used.
  const std::vector<PanelScreen> screens = {screenWithBar(TrayEdge::top), screenWithBar(TrayEdge::bottom, 1440)};
  const ScreenPoint offScreen{-100, -100};
  struct SourceCase {
    std::string name;
    AnchorSources sources;
    AnchorSource source;
    ScreenPoint point;
  };
  // Rows drop the higher-ranked sources one by one. A pointer away from the bar keeps its x and
  // moves to the bar's nearest row: 29 is the last row of a top bar whose available area starts at
  // 30, and 870 is the first row of the bottom bar.
  const std::vector<SourceCase> cases = {
      {"tray host first",
       {.trayHost = ScreenPoint{1000, 10},
        .lastTrayHost = ScreenPoint{50, 5},
        .iconGeometry = ScreenRect{1200, 0, 22, 22},
        .pointer = ScreenPoint{300, 300}},
       AnchorSource::trayHost,
       {1000, 10}},
      {"a menu entry or a second launch: the last click's place before the icon and the pointer",
       {.lastTrayHost = ScreenPoint{50, 5},
        .iconGeometry = ScreenRect{1200, 0, 22, 22},
        .pointer = ScreenPoint{300, 300}},
       AnchorSource::lastTrayHost,
       {50, 5}},
      {"icon geometry at its centre",
       {.iconGeometry = ScreenRect{1200, 4, 22, 22}, .pointer = ScreenPoint{300, 300}},
       AnchorSource::iconGeometry,
       {1211, 15}},
      {"an off-screen host position and an empty icon are passed over; the pointer goes to the bar",
       {.trayHost = offScreen, .iconGeometry = ScreenRect{}, .pointer = ScreenPoint{2000, 500}},
       AnchorSource::pointer,
       {2000, 870}},
      {"the pointer under a top bar: onto the bar",
       {.pointer = ScreenPoint{300, 250}},
       AnchorSource::pointer,
       {300, 29}},
      {"the pointer on the bar stays", {.pointer = ScreenPoint{300, 12}}, AnchorSource::pointer, {300, 12}},
      {"nothing usable: the primary screen's top-right corner",
       {.trayHost = offScreen, .lastTrayHost = offScreen, .pointer = offScreen},
       AnchorSource::barCorner,
       {1439, 0}},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedAnchor resolved = resolveAnchor(c.sources, screens);
    EXPECT_EQ(resolved.source, c.source);
    EXPECT_EQ(resolved.anchor.point, c.point);
  }
  // From the pointer or the corner the panel touches the bar: under a top
  // bar, on a bottom one.
  EXPECT_EQ(PanelPlacement::frame(resolveAnchor({.pointer = ScreenPoint{300, 250}}, screens).anchor, {360, 400}),
            (ScreenRect{120, 30, 360, 400}));
  // Centred on the pointer at 2000 - 180 = 1820, with its foot on the bar at 870 - 400 = 470.
  EXPECT_EQ(PanelPlacement::frame(resolveAnchor({.pointer = ScreenPoint{2000, 500}}, screens).anchor, {360, 400}),
            (ScreenRect{1820, 470, 360, 400}));
  EXPECT_EQ(PanelPlacement::frame(resolveAnchor({}, screens).anchor, {360, 400}), (ScreenRect{1072, 30, 360, 400}));
  // With no source at all, the fallback corner follows the bar: here it has to lie at the bottom,
  // or the panel would hang from the top instead of standing at y 470.
  const std::vector<PanelScreen> bottomFirst = {screenWithBar(TrayEdge::bottom)};
  const ResolvedAnchor corner = resolveAnchor({}, bottomFirst);
  EXPECT_EQ(corner.source, AnchorSource::barCorner);
  EXPECT_EQ(PanelPlacement::frame(corner.anchor, {360, 400}), (ScreenRect{1072, 470, 360, 400}));
}

TEST(PanelPlacementTest, TheHeightLimitIsTheRoomTheFrameLeaves) {
  for (TrayEdge edge : {TrayEdge::top, TrayEdge::bottom, TrayEdge::left, TrayEdge::right}) {
    const PanelScreen screen = screenWithBar(edge);
    // Each point lies inside its bar's strip, so it is on the screen and the unchecked dereference
    // of anchorAt's result holds.
    const ScreenPoint onBar = edge == TrayEdge::top      ? ScreenPoint{700, 15}
                              : edge == TrayEdge::bottom ? ScreenPoint{700, 885}
                              : edge == TrayEdge::left   ? ScreenPoint{20, 450}
                                                         : ScreenPoint{1420, 450};
    const PanelAnchor anchor = *PanelPlacement::anchorAt(onBar, {screen});
    SCOPED_TRACE(static_cast<int>(edge));
    const double limit = PanelPlacement::heightLimit(anchor);
    // Against a horizontal bar only the far end needs a margin, since the panel touches the bar:
    // 870 - 8 = 862. Beside a side bar both ends do: 900 - 16 = 884.
    EXPECT_EQ(limit, edge == TrayEdge::top || edge == TrayEdge::bottom ? 870 - 8 : 900 - 16);
    EXPECT_EQ(PanelPlacement::frame(anchor, {360, 5000}).height, limit);
    // One point under the limit must come back unchanged, which shows that the limit cuts and
    // never stretches.
    EXPECT_EQ(PanelPlacement::frame(anchor, {360, limit - 1}).height, limit - 1);
  }
}

TEST(PanelPlacementTest, AWorkAreaFillsInOnlyForScreensThatKnowNoBar) {
  const PanelScreen known = screenWithBar(TrayEdge::top);
  const PanelScreen unknown{{1440, 0, 1280, 800}, {1440, 0, 1280, 800}};
  // The first area disagrees with the known screen's own bar (40 against 30), so using it by
  // mistake would show up in the comparison below.
  const std::vector<ScreenRect> areas = {{0, 40, 1440, 860}, {1440, 30, 1280, 770}};
  const std::vector<PanelScreen> screens = withWorkAreas({known, unknown}, areas);
  EXPECT_EQ(screens[0], known);
  EXPECT_EQ(screens[1].available, (ScreenRect{1440, 30, 1280, 770}));
  // Then a click on sway's bar hangs the panel from the bar's edge.
  const ResolvedAnchor anchor = resolveAnchor({.trayHost = ScreenPoint{2700, 15}}, screens);
  // Centring on 2700 would run past the screen's right edge at 1440 + 1280 = 2720, so the margin
  // decides x. The y of 30 comes from the filled-in area.
  EXPECT_EQ(PanelPlacement::frame(anchor.anchor, {360, 400}), (ScreenRect{2720 - 8 - 360, 30, 360, 400}));
  // An area on no screen, or larger than it, is left out.
  EXPECT_EQ(withWorkAreas({unknown}, {{0, 0, 100, 100}, {1440, -10, 1280, 900}})[0], unknown);
}

// A tray position is given, yet the source must be none, because no screen can contain it. A zero
// rectangle has less room than the margins need, so the expected height of 0 also shows that the
// limit doesn't go negative, while the width passes through uncut.
TEST(PanelPlacementTest, WithoutScreensUsesAZeroRectangle) {
  const ResolvedAnchor resolved = resolveAnchor({.trayHost = ScreenPoint{100, 100}}, {});
  EXPECT_EQ(resolved.source, AnchorSource::none);
  EXPECT_EQ(resolved.anchor.screen, PanelScreen{});
  const ScreenRect frame = PanelPlacement::frame(resolved.anchor, {360, 400});
  EXPECT_EQ(frame.height, 0);
  EXPECT_EQ(frame.width, 360);
}

}  // namespace
}  // namespace voltaro
