#include "panel/PanelPresenter.h"

#include <gtest/gtest.h>

#include "testing/ManualLoop.h"
#include "tests/support/FakePanelSurface.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

using testing::FakePanelSurface;
using testing::FakeReduceMotion;

// A top bar 30 points high on a 1440×900 screen, the item near the right.
const PanelAnchor kAnchor{{1300, 15}, {{0, 0, 1440, 900}, {0, 30, 1440, 870}}, TrayEdge::top};

class PanelPresenterTest : public ::testing::Test {
 protected:
  void present(bool composited = true) { presenter_.present({}, kAnchor, composited); }
  // Runs the loop until the hide has finished (or `limit` seconds passed).
  double secondsUntilOrderedOut(double limit = 2) {
    const AbsoluteTime start = loop_.now();
    while (!surface_.orderedOutAt && loop_.now() - start < limit) loop_.advance(PanelPresenter::kFrameSeconds);
    return surface_.orderedOutAt ? *surface_.orderedOutAt - start : -1;
  }

  ManualLoop loop_{1000};
  FakeReduceMotion reduceMotion_;
  FakePanelSurface surface_{loop_};
  PanelPresenter presenter_{loop_, reduceMotion_, surface_};
};

TEST_F(PanelPresenterTest, RevealsByUnrollingThenStopsTicking) {
  present();
  EXPECT_TRUE(presenter_.isPresented());
  EXPECT_EQ(surface_.contentBuilt, 1);
  ASSERT_EQ(surface_.frames.size(), 1u);
  EXPECT_EQ(surface_.frames[0].frame, (ScreenRect{1072, 30, 360, 200}));
  // The first look drawn is collapsed, slid up, content invisible.
  ASSERT_FALSE(surface_.looks.empty());
  EXPECT_NEAR(surface_.looks.front().unroll, PanelPresenter::kCollapsedUnroll, 1e-9);
  EXPECT_EQ(surface_.looks.front().slideInPoints, PanelPresenter::kSlideInPoints);
  EXPECT_EQ(surface_.looks.front().contentOpacity, 0);

  loop_.advance(0.05);  // the content waits 0.06 s
  EXPECT_EQ(presenter_.look().contentOpacity, 0);
  EXPECT_GT(presenter_.look().unroll, 0.1);
  loop_.advance(0.35);  // content: 0.06 s + 0.3 s
  EXPECT_NEAR(presenter_.look().contentOpacity, 1, 1e-9);
  EXPECT_TRUE(presenter_.look().isContentShown);
  loop_.advance(1);
  EXPECT_FALSE(presenter_.isAnimating());
  EXPECT_EQ(loop_.pendingTasks(), 0u);
  EXPECT_EQ(surface_.looks.back(), (PanelLook{1, 0, 1, 1, true, false, true, true}));
  EXPECT_EQ(presenter_.frame(), surface_.frames.back().frame);
}

TEST_F(PanelPresenterTest, DismissHidesThenDropsTheContent) {
  present();
  loop_.advance(1);
  presenter_.dismiss();
  EXPECT_FALSE(presenter_.isPresented());
  EXPECT_TRUE(presenter_.hasContent());
  loop_.advance(0.2);
  EXPECT_EQ(presenter_.look().contentOpacity, 0);  // content out in 0.2 s
  EXPECT_TRUE(surface_.isShown);                    // the shape is still rolling up
  const double rest = secondsUntilOrderedOut();
  EXPECT_GT(rest, 0.1);
  EXPECT_LT(rest, 0.4);  // the 0.32 s spring is visibly done well within 0.6 s
  EXPECT_EQ(surface_.contentDropped, 1);
  EXPECT_FALSE(presenter_.hasContent());
  EXPECT_EQ(loop_.pendingTasks(), 0u);
}

TEST_F(PanelPresenterTest, DismissWhileHiddenDoesNothing) {
  presenter_.dismiss();
  loop_.advance(1);
  EXPECT_TRUE(surface_.looks.empty());
  EXPECT_EQ(surface_.contentDropped, 0);
  EXPECT_EQ(loop_.pendingTasks(), 0u);
}

TEST_F(PanelPresenterTest, PresentDuringHideKeepsContentAndPosition) {
  present();
  loop_.advance(1);
  presenter_.keyPressed();
  presenter_.dismiss();
  loop_.advance(0.1);
  const PanelAnchor elsewhere{{100, 15}, kAnchor.screen, TrayEdge::top};
  presenter_.present({.showsSettings = true}, elsewhere, true);
  EXPECT_FALSE(presenter_.hasUsedKeyboard());
  EXPECT_EQ(surface_.contentBuilt, 1);
  EXPECT_EQ(surface_.frames.size(), 1u);
  EXPECT_EQ(presenter_.anchor(), kAnchor);
  loop_.advance(2);
  EXPECT_FALSE(surface_.orderedOutAt.has_value());  // the earlier hide's end does nothing
  EXPECT_EQ(surface_.contentDropped, 0);
  EXPECT_EQ(presenter_.look().contentOpacity, 1);
  EXPECT_EQ(presenter_.look().unroll, 1);
}

TEST_F(PanelPresenterTest, GrowsAtOnceAndShrinksAfterTheDelay) {
  present();
  loop_.advance(1);
  presenter_.contentSizeChanged({360, 300});
  loop_.runUntilIdle();
  ASSERT_EQ(surface_.frames.size(), 2u);
  EXPECT_EQ(surface_.frames[1].frame.height, 300);

  presenter_.contentSizeChanged({360, 200});
  loop_.advance(PanelPresenter::kShrinkDelaySeconds - 0.01);
  EXPECT_EQ(surface_.frames.size(), 2u);
  loop_.advance(0.01);
  ASSERT_EQ(surface_.frames.size(), 3u);
  EXPECT_EQ(surface_.frames[2].frame.height, 200);

  // Less than half a point smaller is applied at once; the same size is no work.
  presenter_.contentSizeChanged({360, 199.6});
  loop_.runUntilIdle();
  ASSERT_EQ(surface_.frames.size(), 4u);
  presenter_.contentSizeChanged({360, 199.6});
  loop_.advance(1);
  EXPECT_EQ(surface_.frames.size(), 4u);
}

TEST_F(PanelPresenterTest, GrowingCancelsAPendingShrink) {
  present();
  loop_.advance(1);
  presenter_.contentSizeChanged({360, 100});
  loop_.advance(0.2);
  presenter_.contentSizeChanged({360, 250});
  loop_.advance(1);
  ASSERT_EQ(surface_.frames.size(), 2u);
  EXPECT_EQ(surface_.frames.back().frame.height, 250);
}

TEST_F(PanelPresenterTest, ReducedMotionFadesInsteadOfUnrolling) {
  reduceMotion_.isOn = true;
  present();
  // The shape fades in 0.2 s; the content after 0.06 s, in 0.2 s; no unroll, no slide.
  loop_.advance(0.1);
  PanelLook look = presenter_.look();
  EXPECT_EQ(look.unroll, 1);
  EXPECT_EQ(look.slideInPoints, 0);
  EXPECT_TRUE(look.reducesMotion);
  EXPECT_GT(look.windowOpacity, 0.5);  // ease-out: past half at half time
  EXPECT_LT(look.windowOpacity, 1);
  EXPECT_GT(look.contentOpacity, 0);
  loop_.advance(0.1);
  EXPECT_EQ(presenter_.look().windowOpacity, 1);
  EXPECT_LT(presenter_.look().contentOpacity, 1);
  loop_.advance(0.06 + 1e-6);
  EXPECT_EQ(presenter_.look().contentOpacity, 1);

  // Hide: the content fades out in 0.15 s, the shape in 0.2 s, then the window goes.
  loop_.advance(1);
  presenter_.dismiss();
  loop_.advance(0.15);
  EXPECT_NEAR(presenter_.look().contentOpacity, 0, 1e-9);
  EXPECT_GT(presenter_.look().windowOpacity, 0);
  EXPECT_NEAR(0.15 + secondsUntilOrderedOut(), 0.2, PanelPresenter::kFrameSeconds);
}

TEST_F(PanelPresenterTest, WithoutACompositorOnlyTheContentMovesAndShrinksAreImmediate) {
  present(false);
  for (int i = 0; i < 20; ++i) {
    loop_.advance(PanelPresenter::kFrameSeconds);
    const PanelLook look = presenter_.look();
    EXPECT_EQ(look.unroll, 1);
    EXPECT_EQ(look.windowOpacity, 1);
    EXPECT_EQ(look.slideInPoints, 0);
  }
  EXPECT_GT(presenter_.look().contentOpacity, 0);
  loop_.advance(1);
  presenter_.contentSizeChanged({360, 100});
  loop_.runUntilIdle();
  EXPECT_EQ(surface_.frames.back().frame.height, 100);

  presenter_.dismiss();
  EXPECT_NEAR(secondsUntilOrderedOut(), 0.2, PanelPresenter::kFrameSeconds);  // with the content
}

TEST_F(PanelPresenterTest, AStandingPanelUnrollsUpwards) {
  const PanelAnchor bottom{{1300, 885}, {{0, 0, 1440, 900}, {0, 0, 1440, 870}}, TrayEdge::bottom};
  presenter_.present({}, bottom, true);
  EXPECT_FALSE(presenter_.look().hangsFromTop);
  EXPECT_EQ(surface_.frames.back().frame, (ScreenRect{1072, 670, 360, 200}));
  // A shrink keeps the bottom edge on the bar.
  loop_.advance(1);
  presenter_.contentSizeChanged({360, 100});
  loop_.advance(1);
  EXPECT_EQ(surface_.frames.back().frame, (ScreenRect{1072, 770, 360, 100}));
}

}  // namespace
}  // namespace voltaro
