/*
 * Paints whole widgets into an offscreen image with real fonts and inspects the accessible cells
 * that painting returns, not the pixels. Entries are built with a chosen set of devices and number
 * of accessories, painted at a family's size, and the cells are then counted, compared by position
 * and checked against the bounds. The last test covers how the scale follows the application's
 * font.
 */
#include "widget/WidgetViews.h"

#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "tests/glyphs/OffscreenGui.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 700000000;

// Each device gets the same fresh reading, and accessory levels rise from 10 in the order they are
// added, so sorting by level keeps that order.
BatteryEntry entryWith(std::vector<DeviceKind> devices, std::size_t accessoryCount) {
  BatteryEntry entry;
  entry.date = kNow;
  // Has to run before devices is moved into the entry below, or there would be nothing left to
  // loop over.
  for (DeviceKind kind : devices) entry.readings[kind] = BatteryReading{50, ChargeState::onBattery, kNow};
  entry.devices = std::move(devices);
  for (std::size_t i = 0; i < accessoryCount; ++i) {
    ConnectedAccessory accessory;
    accessory.id = static_cast<std::int64_t>(i);
    accessory.accessory.name = "Mouse " + std::to_string(i);
    accessory.accessory.level = static_cast<std::int64_t>(10 + i);
    accessory.hosts = {DeviceKind::mac};
    accessory.updatedAt = kNow;
    entry.accessories.push_back(accessory);
  }
  return entry;
}

// The GUI has to exist before fonts can be used. The image is declared before the painter, so the
// painter is destroyed first, as Qt requires. The image grows with the scale so that scaled
// content has room.
std::vector<AccessibleCell> paint(WidgetFamily family, const BatteryEntry& entry, double scale = 1) {
  testing::ensureOffscreenGui();
  QImage image = testing::transparentImage(widgetSize(family) * scale, 1);
  QPainter painter(&image);
  return paintWidget(painter, family, entry, WidgetStyle{}, scale);
}

// Recognises accessories by the words "connected to", which device labels lack, so a change to
// that wording breaks the count.
std::size_t accessoryCells(const std::vector<AccessibleCell>& cells) {
  std::size_t count = 0;
  for (const AccessibleCell& cell : cells) count += cell.label.find("connected to") != std::string::npos;
  return count;
}

// The real font through the same choices the rule tables cover.
TEST(WidgetViewsTest, EveryShownDeviceAndAccessoryIsACellInsideTheWidget) {
  using enum DeviceKind;
  struct Case {
    WidgetFamily family;
    std::vector<DeviceKind> devices;
    std::size_t accessories;
    std::size_t accessoryCells;
  };
  // The small strip stops at two of three, and the large list shows nine of eleven to leave room
  // for its count.
  const Case cases[] = {
      {WidgetFamily::small, {iPhone, watch, mac}, 3, 2},  // strip of two
      {WidgetFamily::small, {iPhone, iPad, watch, mac}, 0, 0},
      {WidgetFamily::medium, {iPhone, iPad, watch, mac}, 1, 1},
      {WidgetFamily::large, {iPhone, watch, mac}, 10, 10},
      {WidgetFamily::large, {iPhone, iPad, watch, mac}, 11, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << text(c.family) << " " << c.devices.size() << " " << c.accessories);
    const std::vector<AccessibleCell> cells = paint(c.family, entryWith(c.devices, c.accessories));
    // What is not an accessory must be a device, so texts such as "+1" or "and 2 more" may not
    // become cells.
    EXPECT_EQ(cells.size() - accessoryCells(cells), c.devices.size());
    EXPECT_EQ(accessoryCells(cells), c.accessoryCells);
    const QRectF bounds(QPointF(0, 0), widgetSize(c.family));
    for (const AccessibleCell& cell : cells) EXPECT_TRUE(bounds.contains(cell.rect)) << cell.label;
  }
}

TEST(WidgetViewsTest, FourDevicesInASmallWidgetFormAGridAndTheScaleGrowsIt) {
  const BatteryEntry entry = entryWith({DeviceKind::iPhone, DeviceKind::iPad, DeviceKind::watch, DeviceKind::mac}, 0);
  const std::vector<AccessibleCell> cells = paint(WidgetFamily::small, entry);
  ASSERT_EQ(cells.size(), 4u);
  // Sets drop equal values, so four cells in a grid leave two left edges and two top edges. Cells
  // in one column must share exactly the same edge.
  std::set<double> columns, rows;
  for (const AccessibleCell& cell : cells) {
    columns.insert(cell.rect.left());
    rows.insert(cell.rect.top());
  }
  EXPECT_EQ(columns.size(), 2u);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(cells[0].label, "Phone, 50 percent, On battery, updated just now");

  const std::vector<AccessibleCell> scaled = paint(WidgetFamily::small, entry, 1.5);
  ASSERT_EQ(scaled.size(), 4u);
  // The last cell's right edge shows that positions grow with the scale, not only the text.
  EXPECT_DOUBLE_EQ(scaled[3].rect.right(), cells[3].rect.right() * 1.5);
}

TEST(WidgetViewsTest, ScaleFollowsTheApplicationFontFromThirteenPixels) {
  testing::ensureOffscreenGui();
  QFont font;
  font.setPixelSize(13);
  EXPECT_EQ(widgetScale(font), 1.0);
  // A font below 13 pixels does not shrink the widget: 10 / 13 would be about 0.77, but the scale
  // stays at 1. Above that it is proportional, so 26 gives 2.
  font.setPixelSize(10);
  EXPECT_EQ(widgetScale(font), 1.0);
  font.setPixelSize(26);
  EXPECT_EQ(widgetScale(font), 2.0);
}

}  // namespace
}  // namespace voltaro
