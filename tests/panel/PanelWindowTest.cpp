// The panel window on Qt's offscreen platform, stepped in virtual time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>

#include "panel/PanelChrome.h"
#include "panel/PanelWindow.h"
#include "testing/ManualLoop.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

// Checks how the panel window sizes, places, shapes and hides itself around content whose height
// the tests control. The window asks a factory for content when it is presented, follows that
// content's ideal height and drops it once a hide has finished. A change in the content reaches
// the window in two stages, first Qt's posted layout events and then a turn of the manual loop,
// and settle() runs them in that order. The fixture's constructor creates the application first,
// because widgets cannot exist without one.
void ensureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "panel_window_tests";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

// Rows of fixed height under a fixed width; rows can be added and taken away.
class Rows final : public PanelContent {
 public:
  explicit Rows(int count) : layout_(new QVBoxLayout(this)) {
    // Without margins or spacing the height is exactly 40 times the number of rows: 3 rows give
    // 120.
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    for (int i = 0; i < count; ++i) add();
  }
  void add() {
    auto* row = new QLabel(QStringLiteral("row"));
    row->setFixedHeight(40);
    layout_->addWidget(row);
  }
  // Deleting the widget also takes its item out of the layout, so two calls in a row remove two
  // rows. There must be at least one row left.
  void removeLast() { delete layout_->itemAt(layout_->count() - 1)->widget(); }
  // Comes from the layout's hint and not the current size, so it can differ from the window's
  // height until the window follows.
  QSize idealSize() const override { return {300, layout_->sizeHint().height()}; }

 private:
  QVBoxLayout* layout_;
};

// Rows that stop at the height limit they are told, as a scrolling list would.
class LimitedRows final : public PanelContent {
 public:
  LimitedRows(int count, int& told) : count_(count), told_(told) {}
  void setHeightLimit(int pixels) override { told_ = pixels; }
  // 40 rows want 1600 pixels; told a limit of 792, this answers 792.
  QSize idealSize() const override { return {300, std::min(count_ * 40, told_)}; }

 private:
  int count_;
  int& told_;
};

class PanelWindowTest : public ::testing::Test {
 protected:
  PanelWindowTest() { ensureApplication(); }

  std::unique_ptr<PanelWindow> makePanel(bool composited) {
    PanelWindowOptions options;
    // Fixed for the panel's life, so a test that needs both cases makes two panels.
    options.isComposited = [composited] { return composited; };
    options.contentDropped = [this] {
      ++contentDrops_;
      // The QPointer turns null when its object is deleted, so false here means that the content
      // went before this call. A test must set lastContent_ first for that to say anything.
      contentAliveAtDrop_ = bool(lastContent_);
    };
    return std::make_unique<PanelWindow>(
        loop_, reduceMotion_,
        [this](const PanelRequest& request) {
          // One entry for each content built, so the size of this list counts the builds.
          requests_.push_back(request);
          return std::make_unique<Rows>(3);
        },
        options);
  }
  // Lets Qt lay out what changed, then runs the loop's turn after it.
  void settle(double seconds = 0) {
    QCoreApplication::sendPostedEvents();
    loop_.advance(seconds);
  }
  // The cast holds because makePanel's factory builds nothing but Rows.
  Rows* rows(PanelWindow& panel) { return static_cast<Rows*>(panel.content()); }

  ManualLoop loop_{1000};
  testing::FakeReduceMotion reduceMotion_;
  std::vector<PanelRequest> requests_;
  QPointer<PanelContent> lastContent_;
  int contentDrops_ = 0;
  bool contentAliveAtDrop_ = false;
};

TEST_F(PanelWindowTest, TheWindowFollowsTheContentsHeight) {
  auto panel = makePanel(true);
  panel->present({.anchor = ScreenPoint{400, 0}, .showsSettings = true});
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(requests_[0].showsSettings);
  settle(1);
  EXPECT_EQ(panel->frame()->height, 120);
  EXPECT_EQ(panel->window()->height(), 120);

  rows(*panel)->add();
  settle();
  // A second pass handles what the first may have queued. Neither moves the virtual time, so
  // growth has to come without delay.
  settle();
  EXPECT_EQ(panel->window()->height(), 160);  // at once

  rows(*panel)->removeLast();
  rows(*panel)->removeLast();
  settle();
  settle(0.3);
  EXPECT_EQ(panel->window()->height(), 160);  // kept while the content shrinks inside it
  // Makes 0.5 seconds in all since the shrink: the window was still 160 high after 0.3 and must be
  // down to two rows, 80, by now.
  settle(0.2);
  EXPECT_EQ(panel->window()->height(), 80);
}

TEST_F(PanelWindowTest, ContentIsBuiltForEachPresentationAndDroppedAfterTheHide) {
  auto panel = makePanel(true);
  panel->present({});
  settle(1);
  QPointer<PanelContent> first = panel->content();
  ASSERT_TRUE(first);
  // Lets the drop callback see whether this content is still alive when it runs.
  lastContent_ = first;
  EXPECT_TRUE(panel->window()->isVisible());
  panel->dismiss();
  settle(1);
  EXPECT_FALSE(panel->window()->isVisible());
  EXPECT_FALSE(first);  // deleted
  // Told once the content is gone, so freed memory can be handed back.
  EXPECT_EQ(contentDrops_, 1);
  EXPECT_FALSE(contentAliveAtDrop_);
  panel->present({});
  EXPECT_EQ(requests_.size(), 2u);
  EXPECT_EQ(contentDrops_, 1);
  EXPECT_NE(panel->content(), nullptr);
}

TEST_F(PanelWindowTest, OnlyAnUncompositedWindowIsCutToTheRoundedShape) {
  auto composited = makePanel(true);
  composited->present({});
  settle(1);
  // For Qt an empty mask means that the window is not cut at all.
  EXPECT_TRUE(composited->window()->mask().isEmpty());

  auto opaque = makePanel(false);
  opaque->present({});
  settle(1);
  const QRegion mask = opaque->window()->mask();
  EXPECT_EQ(mask, PanelChromeStyle::mask(opaque->window()->size()));
  const QRect r = opaque->window()->rect();
  EXPECT_FALSE(mask.contains(r.topLeft()));  // the corner is cut
  EXPECT_TRUE(mask.contains(r.center()));
  EXPECT_TRUE(mask.contains(QPoint(r.center().x(), r.top())));
  // With no compositor there is nothing to blend with, so the fill must be fully opaque.
  EXPECT_EQ(PanelChromeStyle::fill(opaque->window()->palette(), false).alpha(), 255);
  EXPECT_NEAR(PanelChromeStyle::fill(opaque->window()->palette(), true).alphaF(), 0.92, 0.01);
}

TEST_F(PanelWindowTest, OpensWithoutAPositionHangFromTheLastClick) {
  auto panel = makePanel(true);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // No click yet: the bar's corner, at the right.
  panel->present({});
  settle(1);
  // Ends 8 points short of the right edge: on a screen 800 wide the left edge is at 800 - 8 - 300
  // = 492.
  EXPECT_EQ(panel->frame(), (ScreenRect{screen.width() - 8.0 - 300, 0, 300, 120}));
  panel->dismiss();
  // The hide must be over, because presenting during a hide keeps the old position.
  settle(1);
  panel->present({.anchor = ScreenPoint{200, 0}});
  settle(1);
  // Centred on the click: half of the 300 width to either side of x = 200 puts the left edge at
  // 50.
  const ScreenRect clicked{200 - 150, 0, 300, 120};
  EXPECT_EQ(panel->frame(), clicked);
  panel->dismiss();
  settle(1);
  // The menu's "Open Voltaro", "Settings…" and a second launch send none.
  panel->present({.showsSettings = true});
  settle(1);
  // The content was dropped in between, so the window side has to be what remembers the click.
  EXPECT_EQ(panel->frame(), clicked);
}

TEST_F(PanelWindowTest, TheContentIsToldTheRoomTheScreenLeaves) {
  // No real limit is negative, so a -1 left at the end would show that the content was never told.
  int told = -1;
  PanelWindowOptions options;
  PanelWindow panel(
      loop_, reduceMotion_,
      [&](const PanelRequest&) {
        auto rows = std::make_unique<LimitedRows>(40, told);
        return rows;
      },
      options);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Anchored at the top of the available area, so that its full height lies below the anchor.
  panel.present({.anchor = ScreenPoint{200, double(screen.top())}});
  settle(1);
  EXPECT_EQ(told, screen.height() - 8);
  // Holds because the 1600 pixels of rows exceed the room: with 800 available, the window stops at
  // 792.
  EXPECT_EQ(panel.window()->height(), screen.height() - 8);
}

}  // namespace
}  // namespace voltaro
