// The history chart under a row, on Qt's offscreen platform, in virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "panel/BatteryPanel.h"
#include "panel/DeviceRowView.h"
#include "panel/HistoryChartView.h"
#include "testing/ManualLoop.h"
#include "tests/support/FakePanelSource.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;
constexpr double kHour = 3600;

void ensureApplication() {
  // Other files of this binary may have made it already.
  if (QCoreApplication::instance() != nullptr) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to these for its whole life, hence static. The platform variable
  // above has to be set before the application is constructed.
  static int argc = 1;
  static char name[] = "panel_views_tests";
  static char* argv[] = {name, nullptr};
  // Left alive until the process ends, so tests that run later in this binary can share it.
  new QApplication(argc, argv);
}

// A day: drained from 90 to 40 with a reading every 15 minutes, charged to
// 90, four hours without readings, then 50 % held for eight hours.
std::vector<HistoryPoint> drainChargeGap() {
  std::vector<HistoryPoint> points;
  // 40 steps of 900 s cover ten hours, from 24 to 14 hours ago. The division is in integers: step
  // 20 gives 90 - 25 = 65, which is the level probed 19 hours ago.
  for (int i = 0; i <= 40; ++i) points.push_back({kNow - 24 * kHour + i * 900, 90 - i * 50 / 40, false});
  for (int i = 1; i <= 8; ++i) points.push_back({kNow - 14 * kHour + i * 900, 40 + i * 50 / 8, true});
  // One minute after the last charging point, this reading off power ends the charge. The next
  // point comes almost four hours later, too far away to be joined by a line.
  points.push_back({kNow - 12 * kHour + 60, 90, false});
  for (int i = 0; i <= 32; ++i) points.push_back({kNow - 8 * kHour + i * 900, 50, false});
  return points;
}

struct Drawing {
  QImage image;
  QRectF plot;  // logical pixels
  double ratio;

  // The pixel at `hoursAgo` and `level` of the 24-hour plot.
  QColor at(double hoursAgo, double level) const {
    // 24 hours ago is the left edge and now the right one; level 100 is the top. The position is
    // worked out in logical pixels and scaled by the ratio at the end, as the image is addressed
    // in device pixels.
    const double x = plot.left() + plot.width() * (24 - hoursAgo) / 24;
    const double y = plot.bottom() - plot.height() * level / 100;
    return image.pixelColor(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
  }
};

class HistoryChartViewTest : public ::testing::Test {
 protected:
  HistoryChartViewTest() { ensureApplication(); }

  Drawing draw(double ratio) {
    const PanelStyle style = PanelStyle::fromPalette(QApplication::palette(), QApplication::font());
    HistoryChartView chart(style, loop, symbols, false);
    chart.reveal(true, false);
    chart.setPoints(drainChargeGap());
    chart.setContent({HistoryKey::of(DeviceKind::iPhone), ChartSpan::day, kNow, std::nullopt});
    chart.resize(332, chart.sizeHint().height());
    // The image is allocated in device pixels. Setting its ratio afterwards lets the painter work
    // in logical coordinates, the same ones plotRect() uses.
    QImage image(chart.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    // DrawChildren alone leaves out the window background, so the white fill remains wherever the
    // chart paints nothing. The colour checks below count on that bright ground.
    chart.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    // The painter has to be finished before the image is handed out.
    painter.end();
    return {image, chart.plotRect(), ratio};
  }

  ManualLoop loop{kNow};
  SymbolSet symbols;
};

// Lightness runs from 0 to 255, so the white ground is far from counting as a line. The tint test
// asks green to lead both other channels by more than 20, which no grey can meet.
bool isLine(const QColor& c) { return c.lightness() < 60; }
bool isGreenTint(const QColor& c) { return c.green() > c.red() + 20 && c.green() > c.blue() + 20; }

TEST_F(HistoryChartViewTest, ShadesChargingLeavesGapsOpenAndDrawsTheLine) {
  // Drawing at two ratios catches a mix-up of logical and device pixels, which would not show at
  // 1.0.
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const Drawing d = draw(ratio);
    // The drain and the held level: the line's colour where the readings are.
    EXPECT_TRUE(isLine(d.at(19, 65))) << d.at(19, 65).name().toStdString();
    EXPECT_TRUE(isLine(d.at(4, 50))) << d.at(4, 50).name().toStdString();
    EXPECT_FALSE(isLine(d.at(4, 30)));
    // Charging, 13 hours ago: tinted green well above the line.
    EXPECT_TRUE(isGreenTint(d.at(13, 95))) << d.at(13, 95).name().toStdString();
    EXPECT_FALSE(isGreenTint(d.at(19, 95)));
    EXPECT_FALSE(isGreenTint(d.at(10, 95)));
    // The gap, 10 hours ago: no line anywhere in the column.
    for (int level = 1; level < 100; ++level) {
      // Fatal, so that a line in the gap is reported once and not for up to 99 levels.
      ASSERT_FALSE(isLine(d.at(10, level))) << level;
    }
  }
}

class ChartInPanelTest : public ::testing::Test {
 protected:
  ChartInPanelTest() {
    ensureApplication();
    // A paired phone keeps the pairing code out of the panel. The watch gets no history here,
    // which makes its row the one that cannot unfold.
    source.values.hasPairedPhone = true;
    source.values.macReading = BatteryReading{60, ChargeState::onBattery, kNow};
    source.values.snapshot.reports[DeviceKind::iPhone] = {
        DeviceKind::iPhone, BatteryReading{50, ChargeState::onBattery, kNow}, std::nullopt, std::nullopt};
    source.values.history[DeviceKind::iPhone] = drainChargeGap();
    source.values.history[DeviceKind::mac] = {{kNow - kHour, 62, false}, {kNow - 60, 60, false}};
    // The keys tell the panel which rows have a chart; the points above are fetched when one is
    // opened. Both have to be filled in for a row to work.
    source.values.historyKeys = {HistoryKey::of(DeviceKind::iPhone), HistoryKey::of(DeviceKind::mac)};
  }

  std::unique_ptr<BatteryPanel> makePanel() {
    auto panel =
        std::make_unique<BatteryPanel>(BatteryPanelDependencies{loop, source, reduceMotion, symbols, nullptr, nullptr});
    // The panel is shown, and so laid out, without a window appearing on a screen.
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    panel->setReveal({true, reduceMotion.isOn});
    // Two virtual seconds let the reveal finish before the size is taken. The events processed
    // afterwards carry out the pending layout, so the rows' positions can be relied on by rows()
    // and click().
    loop.advance(2);
    panel->resize(panel->idealSize());
    QApplication::processEvents();
    return panel;
  }

  // Device rows in listing order: phone, watch, computer.
  static std::vector<DeviceRowView*> rows(BatteryPanel& panel) {
    std::vector<DeviceRowView*> found;
    for (QWidget* child : panel.findChildren<QWidget*>()) {
      if (auto* row = dynamic_cast<DeviceRowView*>(child)) found.push_back(row);
    }
    // findChildren() follows the object tree and not the screen, so the rows are put in order by
    // their position. y() is relative to the parent, which suits rows that share one column.
    std::sort(found.begin(), found.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return found;
  }

  static void click(QWidget& widget) {
    const QPointF p(widget.width() / 2.0, widget.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, widget.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Qt reports the buttons still held after the event, so the release names the left button as
    // its cause and none as held.
    QMouseEvent release(QEvent::MouseButtonRelease, p, widget.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
  }

  // The widget right under `row` in its column.
  static QWidget* below(QWidget& row) {
    auto* layout = qobject_cast<QBoxLayout*>(row.parentWidget()->layout());
    const int index = layout->indexOf(&row);
    // itemAt() returns null past the end, so the last widget in the column has nothing below it.
    // The parent must use a box layout, as the cast is not checked.
    QLayoutItem* next = layout->itemAt(index + 1);
    return next ? next->widget() : nullptr;
  }

  ManualLoop loop{kNow};
  testing::FakePanelSource source;
  testing::FakeReduceMotion reduceMotion;
  SymbolSet symbols;
};

TEST_F(ChartInPanelTest, AClickOrReturnUnfoldsOneChartUnderItsRowAndASecondClickFoldsIt) {
  auto panel = makePanel();
  const auto list = rows(*panel);
  ASSERT_EQ(list.size(), 3u);
  DeviceRowView& phone = *list[0];
  DeviceRowView& watch = *list[1];
  DeviceRowView& computer = *list[2];
  const int closedHeight = panel->idealSize().height();

  // The watch has no points: its row is inert.
  click(watch);
  EXPECT_EQ(panel->openChart(), nullptr);

  click(phone);
  ASSERT_NE(panel->openChart(), nullptr);
  EXPECT_EQ(below(phone), panel->openChart());
  EXPECT_GT(panel->idealSize().height(), closedHeight);  // at once: the window grows before the fade
  // The click on the watch row read no history; the phone's chart is the first to do so.
  EXPECT_EQ(source.historyReads, 1);

  // Return on the focused computer row: the phone's chart folds, the computer's unfolds.
  computer.setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&computer, &enter);
  ASSERT_NE(panel->openChart(), nullptr);
  EXPECT_EQ(below(computer), panel->openChart());
  // During the change both charts sit in the layout, while openChart() already names the
  // computer's.
  EXPECT_NE(below(phone), nullptr);  // still fading out in its place
  loop.advance(2);
  QApplication::processEvents();
  EXPECT_EQ(below(phone), &watch);  // gone once folded

  click(computer);
  EXPECT_EQ(panel->openChart(), nullptr);
  loop.advance(2);
  QApplication::processEvents();
  EXPECT_EQ(panel->idealSize().height(), closedHeight);
  // One read for each of the two openings; folding a chart reads nothing.
  EXPECT_EQ(source.historyReads, 2);
}

TEST_F(ChartInPanelTest, TheChartsTogglesPickTheSpan) {
  auto panel = makePanel();
  click(*rows(*panel)[0]);
  HistoryChartView* chart = panel->openChart();
  ASSERT_NE(chart, nullptr);
  loop.advance(2);
  const auto toggles = chart->toggleRects();
  // Fatal, since the third toggle is indexed next.
  ASSERT_GE(toggles.size(), 3u);
  const QPointF p = toggles[2].center();
  // The release alone is enough to pick a toggle. The third one is the fortnight, and the Left key
  // then steps back one toggle to the week.
  QMouseEvent release(QEvent::MouseButtonRelease, p, chart->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(chart, &release);
  EXPECT_EQ(panel->model().content().chart->span, ChartSpan::fortnight);
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QCoreApplication::sendEvent(chart, &left);
  EXPECT_EQ(panel->model().content().chart->span, ChartSpan::week);
}

TEST_F(ChartInPanelTest, UnfoldingFollowsReduceMotion) {
  struct Case {
    bool reducesMotion;
    bool movingAfterAQuarterSecond;  // a spring still settles; the short fade is done
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.reducesMotion);
    // Set before the panel is made, because makePanel() passes the value on to the reveal. Each
    // round uses a fresh panel, so no movement is left over from the one before.
    reduceMotion.isOn = c.reducesMotion;
    auto panel = makePanel();
    click(*rows(*panel)[0]);
    ASSERT_NE(panel->openChart(), nullptr);
    EXPECT_TRUE(panel->openChart()->isMoving());
    loop.advance(0.25);
    EXPECT_EQ(panel->openChart()->isMoving(), c.movingAfterAQuarterSecond);
  }
}

}  // namespace
}  // namespace voltaro
