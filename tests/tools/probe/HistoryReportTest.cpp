/*
 * Checks the functions that read a duration and a device name and the one that picks and trims
 * history series. The tests pass values directly, with no store or files.
 */
#include <gtest/gtest.h>

#include "tools/probe/HistoryReport.h"

namespace voltaro::probe {
namespace {

TEST(HistoryReportTest, DurationsTakeAUnitOrSeconds) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  };
  // A unit multiplies the number, so 1.5h is 1.5 × 3600 = 5400 seconds. A minus sign, an inner
  // space and inf, which strtod would take as a number, must all be refused.
  const Case cases[] = {
      {"90s", 90},
      {"45m", 2700},
      {"24h", 86400},
      {"7d", 604800},
      {"3600", 3600},
      {"1.5h", 5400},
      {"0", 0},
      {"", std::nullopt},
      {"h", std::nullopt},
      {"-1h", std::nullopt},
      {"2w", std::nullopt},
      {"1 h", std::nullopt},
      {"soon", std::nullopt},
      {"infh", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDuration(c.text), c.seconds);
  }
}

TEST(HistoryReportTest, DevicesAreNamedByKindNameOrTheComputersName) {
  struct Case {
    const char* text;
    std::optional<DeviceKind> kind;
  };
  const Case cases[] = {
      {"iphone", DeviceKind::iPhone},  {"Phone", DeviceKind::iPhone}, {"TABLET", DeviceKind::iPad},
      {"watch", DeviceKind::watch},    {"computer", DeviceKind::mac}, {"mac", DeviceKind::mac},
      {"desk linux", DeviceKind::mac}, {"toaster", std::nullopt},     {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The computer's own name matches whatever the case: `desk linux` finds Desk Linux.
    EXPECT_EQ(deviceNamed(c.text, "Desk Linux"), c.kind);
  }
}

TEST(HistoryReportTest, SeriesKeepListingOrderAndDropEmptyOnes) {
  const HistoryPoints points = {{DeviceKind::mac, {{100, 50, true}}},
                                {DeviceKind::iPhone, {{10, 80, false}, {200, 70, false}}},
                                {DeviceKind::watch, {}}};
  // A start of -1e300 lies before every point here, so nothing is cut by time.
  const auto all = historySeries(points, std::nullopt, -1e300, "Desk");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].kind, DeviceKind::iPhone);
  EXPECT_EQ(all[1].name, "Desk");
  // From 150 on, only the phone's point at 200 remains; the computer's single point at 100 goes,
  // and its series with it.
  const auto recent = historySeries(points, std::nullopt, 150, "Desk");
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].points, (std::vector<HistoryPoint>{{200, 70, false}}));
  EXPECT_TRUE(historySeries(points, DeviceKind::watch, -1e300, "Desk").empty());
}

}  // namespace
}  // namespace voltaro::probe
