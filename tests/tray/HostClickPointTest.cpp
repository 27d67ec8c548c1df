#include <gtest/gtest.h>

#include <string>

#include "tray/HostClickPoint.h"

namespace voltaro {
namespace {

// A 2× screen of 1920×1080 logical pixels with a 30-pixel bar at the top, and
// to its right (where Qt puts it: at its corner in device pixels) a 1×
// screen with a 40-pixel bar at the bottom.
const std::vector<DisplayScreen> kScreens = {
    {{0, 0, 1920, 1080}, {0, 30, 1920, 1050}, 2},
    {{3840, 0, 1280, 800}, {3840, 0, 1280, 760}, 1},
};

TEST(HostClickPointTest, ReadsLogicalPointsInABarAndDevicePixelsElsewhere) {
  struct Case {
    std::string name;
    ScreenPoint sent;
    ScreenPoint expected;
  };
  const std::vector<Case> cases = {
      {"logical, on the 2x screen's bar", {1800, 15}, {1800, 15}},
      {"the same place in device pixels", {3600, 30}, {1800, 15}},
      {"device pixels past the logical screen's right edge", {3700, 50}, {1850, 25}},
      {"device pixels in the 2x screen's lower part", {1000, 2100}, {500, 1050}},
      {"on the 1x screen's bottom bar", {4000, 780}, {4000, 780}},
      {"the 1x screen's free area: device and logical agree", {4000, 300}, {4000, 300}},
      {"on no screen either way: passed on", {9000, 9000}, {9000, 9000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logicalClickPoint(c.sent, kScreens), c.expected);
  }
}

TEST(HostClickPointTest, UnscaledScreensKeepEveryPoint) {
  const std::vector<DisplayScreen> plain = {{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1}};
  for (ScreenPoint p : {ScreenPoint{1000, 2}, ScreenPoint{0, 0}, ScreenPoint{1279, 799}, ScreenPoint{812, 4}}) {
    EXPECT_EQ(logicalClickPoint(p, plain), p);
  }
  EXPECT_EQ(logicalClickPoint({5, 5}, {}), (ScreenPoint{5, 5}));
}

}  // namespace
}  // namespace voltaro
