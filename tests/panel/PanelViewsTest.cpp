// The panel's content views on Qt's offscreen platform, in virtual time.
#include "panel/BatteryPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "panel/FooterView.h"
#include "panel/PanelWindow.h"
#include "panel/RevealView.h"
#include "panel/TimeLeftView.h"

#include "testing/ManualLoop.h"
#include "tests/support/FakePanelSource.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

// Puts the battery panel's widgets on a virtual clock and a fake data source, then checks them by
// widget state, by the fake's counters and by the pixels they draw. A test typically builds a
// panel, reveals it, changes the source's values and calls sourceChanged() on the model so that
// the open panel picks them up. Advancing the loop moves animations and timers, while Qt's own
// layout work needs its events processed separately. Sizes and pixels are therefore read after
// both have run.
constexpr AbsoluteTime kNow = 800000000;

void ensureApplication() {
  // Other files of this binary may have made it already.
  if (QCoreApplication::instance() != nullptr) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps references to argc and argv for as long as it lives, so these must outlast
  // this function.
  static int argc = 1;
  static char name[] = "panel_views_tests";
  static char* argv[] = {name, nullptr};
  // Not deleted here, so later tests find it through instance() and reuse it.
  new QApplication(argc, argv);
}

// sendEvent delivers the press directly and returns after it was handled, so focus plays no part
// and the effect can be checked on the next line.
void pressKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(&widget, &press);
}

// Tests hold their panels as local variables, so a panel is destroyed before the loop and the
// fakes it was built on.
class PanelViewsTest : public ::testing::Test {
 protected:
  PanelViewsTest() {
    ensureApplication();
    // With a phone paired the pairing block stays away; tests that want the block clear this
    // before they reveal the panel or call sourceChanged().
    source.values.hasPairedPhone = true;
    source.values.macReading = BatteryReading{60, ChargeState::onBattery, kNow};
    setPhone(ChargeState::onBattery);
    source.estimate = MacTimeEstimate::untilEmpty(3600);
  }

  // Replaces the phone's report with one stamped at the current virtual time. The level stays at
  // 50, so two calls differ in charge state and time alone. A panel that is already open learns of
  // it through sourceChanged().
  void setPhone(ChargeState state) {
    source.values.snapshot.reports[DeviceKind::iPhone] = {DeviceKind::iPhone, BatteryReading{50, state, loop.now()},
                                                          std::nullopt, std::nullopt};
  }

  std::unique_ptr<BatteryPanel> makePanel(std::function<QWidget*(std::function<void()>)> settings = nullptr,
                                          std::function<QWidget*(const Pairing&, bool)> pairingCode = nullptr) {
    auto panel = std::make_unique<BatteryPanel>(
        BatteryPanelDependencies{loop, source, reduceMotion, symbols, std::move(settings), std::move(pairingCode)});
    // Must be set before show(): the widget then counts as shown and gets laid out, yet no window
    // appears. The panel's own reveal has not begun at this point; a test starts it with
    // setReveal().
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    return panel;
  }

  // Starts at the same instant as the Mac's reading, so both devices' readings have age zero when
  // a test begins.
  ManualLoop loop{kNow};
  testing::FakePanelSource source;
  testing::FakeReduceMotion reduceMotion;
  SymbolSet symbols;
};

TEST_F(PanelViewsTest, ShortcutsOpenTheSettingsAndQuit) {
  QWidget* settingsPage = nullptr;
  std::function<void()> closeSettings;
  auto panel = makePanel([&](std::function<void()> close) {
    // Kept so that the test can close the settings later, as the page itself would.
    closeSettings = std::move(close);
    settingsPage = new QLabel("settings");
    return settingsPage;
  });
  panel->setReveal({true, false});
  // The height with the list showing, to compare with the height while the settings are open and
  // after they close.
  const int listHeight = panel->idealSize().height();

  pressKey(*panel, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(panel->model().showsSettings());
  ASSERT_NE(settingsPage, nullptr);
  EXPECT_TRUE(settingsPage->isVisibleTo(panel.get()));
  EXPECT_LT(panel->idealSize().height(), listHeight);  // the list makes way

  closeSettings();
  EXPECT_FALSE(panel->model().showsSettings());
  EXPECT_EQ(panel->idealSize().height(), listHeight);

  // Without Control the same keys must do nothing. This runs after the settings were closed, so a
  // plain comma that opened them would show up here.
  pressKey(*panel, Qt::Key_Comma, Qt::NoModifier);
  pressKey(*panel, Qt::Key_Q, Qt::NoModifier);
  EXPECT_FALSE(panel->model().showsSettings());
  EXPECT_EQ(source.quits, 0);
  pressKey(*panel, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(source.quits, 1);
}

TEST_F(PanelViewsTest, OneHeartbeatPerAppearance) {
  auto panel = makePanel();
  EXPECT_EQ(source.heartbeats, 0);
  panel->setReveal({true, false});
  // Revealing a panel that is already revealed is no new appearance, so the count stays at 1 until
  // a hide comes between.
  panel->setReveal({true, false});
  EXPECT_EQ(source.heartbeats, 1);
  panel->setReveal({false, false});
  panel->setReveal({true, false});
  EXPECT_EQ(source.heartbeats, 2);
}

TEST_F(PanelViewsTest, ThePairingBlockShowsOnlyWhileNoPhoneIsPaired) {
  std::vector<std::string> shownLinks;
  auto panel = makePanel(nullptr, [&](const Pairing& pairing, bool) {
    // One entry is recorded for each block built, so the list shows how often the block was made
    // as well as with which pairing.
    shownLinks.push_back(pairingURL(pairing));
    return new QLabel("code");
  });
  panel->setReveal({true, false});
  EXPECT_EQ(panel->findChild<QWidget*>("pairingCode"), nullptr) << "a phone is paired";

  source.values.hasPairedPhone = false;
  panel->model().sourceChanged();
  // The label made above has no object name; the panel must give it this one.
  ASSERT_NE(panel->findChild<QWidget*>("pairingCode"), nullptr);
  ASSERT_EQ(shownLinks.size(), 1u);
  EXPECT_EQ(shownLinks[0], pairingURL(source.values.pairing));

  source.values.hasPairedPhone = true;
  panel->model().sourceChanged();
  // findChild also finds hidden widgets, so null means that the block has left the panel's tree,
  // not merely that it is invisible.
  EXPECT_EQ(panel->findChild<QWidget*>("pairingCode"), nullptr);
}

TEST_F(PanelViewsTest, ChargePulseOnlyOnAChangeIntoPowerWhileShown) {
  // atOpening is in the source before the panel is built, and later arrives while it is open. A
  // pulse needs a step from battery to power: charging to full is a change too, but expects 0.
  struct Case {
    const char* name;
    ChargeState atOpening;
    ChargeState later;
    bool reducesMotion;
    int pulses;
  };
  const Case cases[] = {
      {"starts charging while open", ChargeState::onBattery, ChargeState::charging, false, 1},
      {"plugged in while open", ChargeState::onBattery, ChargeState::pluggedIn, false, 1},
      {"already charging at opening", ChargeState::charging, ChargeState::charging, false, 0},
      {"charging to full stays on power", ChargeState::charging, ChargeState::full, false, 0},
      {"reduce motion", ChargeState::onBattery, ChargeState::charging, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reduceMotion.isOn = c.reducesMotion;
    setPhone(c.atOpening);
    // A fresh panel for each case starts its pulse count anew and takes the opening state as its
    // baseline.
    auto panel = makePanel();
    panel->setReveal({true, c.reducesMotion});
    // Lets the reveal finish, so the change arrives at a panel that is fully out.
    loop.advance(1);
    setPhone(c.later);
    panel->model().sourceChanged();
    EXPECT_EQ(panel->pulsesOf(DeviceKind::iPhone), c.pulses);
  }
}

TEST_F(PanelViewsTest, FramesRunOnlyWhileSomethingMovesAndTimersEndWithThePanel) {
  auto panel = makePanel();
  EXPECT_FALSE(panel->isAnimating());
  panel->setReveal({true, false});
  EXPECT_TRUE(panel->isAnimating());
  loop.advance(2);
  EXPECT_FALSE(panel->isAnimating());

  // The list's clock moves on in virtual time while the panel exists.
  loop.advance(15);
  // 17 seconds have passed since the panel was made, but the list's time stands at 15: it moves in
  // coarse steps, not with the frames.
  EXPECT_EQ(panel->model().listNow(), kNow + 15);
  const int reads = source.estimateReads;
  panel.reset();
  // Far longer than the 15 seconds in which the clock moved above, so a timer that outlived the
  // panel would read the estimate again.
  loop.advance(60);
  EXPECT_EQ(source.estimateReads, reads);
}

// The first view of type T under `root` (the views carry no meta-object of
// their own, so findChild cannot tell them apart).
template <typename T>
T* viewIn(QWidget& root) {
  // Searches the whole tree below root, hidden widgets included, so finding a view does not prove
  // that it is visible.
  for (QWidget* child : root.findChildren<QWidget*>()) {
    if (auto* view = dynamic_cast<T*>(child)) return view;
  }
  return nullptr;
}

// Sized as the panel window would size it, and laid out.
void layOut(BatteryPanel& panel) {
  panel.resize(panel.idealSize());
  // Qt posts layout requests as events; until they are delivered, child positions and sizes may
  // still be the old ones.
  QApplication::processEvents();
}

// The view as drawn on a transparent ground, at one pixel a logical pixel.
QImage drawn(QWidget& view) {
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before its alpha can be measured.
  image.fill(Qt::transparent);
  // Leaving out DrawWindowBackground keeps the alpha to what the view and its children paint
  // themselves.
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The highest opacity drawn in rows [top, bottom) of `image`.
int maxAlpha(const QImage& image, int top, int bottom) {
  int most = 0;
  // Clipped to the image: a band of [-3, 10) reads rows 0 to 9, and a band wholly outside gives 0.
  for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
    for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
  }
  return most;
}

TEST_F(PanelViewsTest, ThePairingBlockIsFollowedByADividerAndGetsTheSavedState) {
  std::vector<bool> saved;
  source.values.hasPairedPhone = false;
  source.values.isPairingSaved = false;
  auto panel = makePanel(nullptr, [&](const Pairing&, bool isSaved) {
    saved.push_back(isSaved);
    return new QLabel("code");
  });
  panel->setReveal({true, false});
  // Finds the block anew at each call, because a rebuild replaces its widget. With the block at
  // index 3, step 2 reads item 5; null means no block, a position past the end, or an item that is
  // not a widget.
  const auto itemAfterBlock = [&](int step) -> QWidget* {
    QWidget* code = panel->findChild<QWidget*>("pairingCode");
    if (!code) return nullptr;
    QLayout* column = code->parentWidget()->layout();
    const int at = column->indexOf(code) + step;
    return at < column->count() ? column->itemAt(at)->widget() : nullptr;
  };
  EXPECT_NE(dynamic_cast<DividerView*>(itemAfterBlock(1)), nullptr);
  EXPECT_NE(dynamic_cast<FooterView*>(itemAfterBlock(2)), nullptr);
  EXPECT_EQ(saved, std::vector<bool>{false});

  // Saved later: the block is made again without the warning.
  source.values.isPairingSaved = true;
  panel->model().sourceChanged();
  EXPECT_EQ(saved, (std::vector<bool>{false, true}));
  // The rebuilt block must go back to its old place; added at the column's end, it would have no
  // divider after it.
  EXPECT_NE(dynamic_cast<DividerView*>(itemAfterBlock(1)), nullptr);

  // The footer below them still follows its content in place.
  layOut(*panel);
  auto* footer = viewIn<FooterView>(*panel);
  const int footerHeight = footer->sizeHint().height();
  source.values.lowPower.isSupported = true;
  panel->model().sourceChanged();
  layOut(*panel);
  // The same pointer shows that the footer was updated and not made again, while its size hint
  // grew.
  EXPECT_EQ(viewIn<FooterView>(*panel), footer);
  EXPECT_GT(footer->sizeHint().height(), footerHeight);
}

TEST_F(PanelViewsTest, APressFillsTheButtonFromItsRestingFillTo022) {
  auto panel = makePanel();
  panel->setReveal({true, false});
  // The reveal must be over, or the fading content would lower the alpha measured below.
  loop.advance(2);
  layOut(*panel);
  auto* footer = viewIn<FooterView>(*panel);
  ASSERT_NE(footer, nullptr);
  const PanelStyle& style = panel->style();
  // Inside "Settings", left of its label, on the straight part of its edge.
  const QPoint inside(static_cast<int>(style.pt(RevealView::kBleedX + 10)),
                      footer->height() - static_cast<int>(style.pt(RevealView::kBleedY + 15)));
  // Alpha comes in steps of 1/255: a fill of 0.22 is stored as 56, which reads back as 0.2196, so
  // the tolerance of 0.01 covers the rounding.
  const auto fill = [&] { return qAlpha(drawn(*footer).pixel(inside)) / 255.0; };
  EXPECT_NEAR(fill(), 0.08, 0.01);

  // No hover first, as with a touch screen or a click right after opening.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), footer->mapToGlobal(QPointF(inside)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(footer, &press);
  loop.advance(0.004);
  EXPECT_NEAR(fill(), 0.08, 0.02) << "no jump at the press";
  loop.advance(0.05);
  // 0.054 seconds after the press, the fill must have left 0.08 without having reached 0.22, which
  // rules out both a jump and a stalled animation.
  const double midway = fill();
  EXPECT_GT(midway, 0.09);
  EXPECT_LT(midway, 0.22);
  loop.advance(1);
  EXPECT_NEAR(fill(), 0.22, 0.01);

  // Qt sends the release to the widget that took the press even when the pointer has left it, so
  // the footer gets this event with a position outside itself.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-50, -50), footer->mapToGlobal(QPointF(-50, -50)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(footer, &release);
  loop.advance(1);
  EXPECT_NEAR(fill(), 0.08, 0.01);
  EXPECT_FALSE(panel->model().showsSettings()) << "released outside";
}

class OtherDevicesTest : public PanelViewsTest {
 protected:
  // Runs after the base constructor and before a test makes its panel, so the section starts
  // unfolded.
  OtherDevicesTest() { source.values.showsOtherTimesLeft = true; }

  // The other device's row: the lowest line of the unfolded section.
  std::pair<int, int> otherRowBand(const TimeLeftView& section, const PanelStyle& style) const {
    // Leaves out the bleed below the content. At one pixel a point, a height of 100 and a bleed of
    // 10 would give the band [74, 90), whose end is exclusive.
    const int bottom = section.height() - static_cast<int>(style.pt(RevealView::kBleedY));
    return {bottom - static_cast<int>(style.pt(16)), bottom};
  }
};

TEST_F(OtherDevicesTest, FoldingFadesTheRowsOutBeforeTheSectionShrinks) {
  auto panel = makePanel();
  panel->setReveal({true, false});
  loop.advance(2);
  layOut(*panel);
  auto* section = viewIn<TimeLeftView>(*panel);
  ASSERT_NE(section, nullptr);
  const int unfolded = section->sizeHint().height();
  const int panelHeight = panel->idealSize().height();
  // Works the band out again at each call, since it hangs on the section's current height.
  const auto rowInk = [&] {
    const auto [top, bottom] = otherRowBand(*section, panel->style());
    return maxAlpha(drawn(*section), top, bottom);
  };
  const int shown = rowInk();
  // The row must be clearly drawn at first, or the comparisons of fading ink below would prove
  // nothing.
  ASSERT_GT(shown, 200);

  panel->model().toggleOtherTimesLeft();
  loop.advance(0.06);
  EXPECT_EQ(section->sizeHint().height(), unfolded) << "the rows keep their place while they fade";
  const int fading = rowInk();
  EXPECT_GT(fading, 10);
  EXPECT_LT(fading, shown);

  loop.advance(2);
  EXPECT_FALSE(panel->isAnimating());
  EXPECT_LT(section->sizeHint().height(), unfolded);
  QApplication::processEvents();  // the layout takes the new height up
  EXPECT_LT(panel->idealSize().height(), panelHeight);

  // Unfolding fades them in again.
  panel->model().toggleOtherTimesLeft();
  // Unfolding reverses the order: the room is back before the loop has moved, and the rows fade
  // into it afterwards.
  EXPECT_EQ(section->sizeHint().height(), unfolded);
  layOut(*panel);
  loop.advance(0.06);
  const int appearing = rowInk();
  EXPECT_GT(appearing, 10);
  EXPECT_LT(appearing, shown);
}

TEST_F(OtherDevicesTest, TheRowKeeps12PointsBetweenTimeLevelAndGlyph) {
  auto panel = makePanel();
  panel->setReveal({true, false});
  loop.advance(2);
  layOut(*panel);
  auto* section = viewIn<TimeLeftView>(*panel);
  ASSERT_NE(section, nullptr);
  const PanelStyle& style = panel->style();
  const QImage image = drawn(*section);
  const auto [top, bottom] = otherRowBand(*section, style);
  // A column counts as ink if one pixel in the band has an alpha above 40, so faint smoothed edges
  // count as empty.
  const auto inked = [&](int x) {
    for (int y = top; y < bottom; ++y) {
      if (qAlpha(image.pixel(x, y)) > 40) return true;
    }
    return false;
  };
  // Runs of empty columns between ink, from the glyph at the right edge
  // inward; those inside a word or the glyph are narrower than 5 points.
  std::vector<int> gaps;
  int x = image.width() - 1;
  while (x >= 0 && !inked(x)) --x;
  // From the right this passes the glyph, the level and the time. Empty runs of 13, 1, 2 and 13
  // pixels at one pixel a point give gaps of 13 and 13, the narrow ones being inside the level's
  // text.
  while (x >= 0 && gaps.size() < 2) {
    while (x >= 0 && inked(x)) --x;
    int empty = 0;
    while (x >= 0 && !inked(x)) {
      ++empty;
      --x;
    }
    // A run that reaches the left edge is margin, not a gap between two pieces of ink.
    if (x >= 0 && empty >= style.pt(5)) gaps.push_back(empty);
  }
  // Must stop the test here, since the loop below would pass without checking anything if no gap
  // were found.
  ASSERT_EQ(gaps.size(), 2u);
  for (int gap : gaps) {
    // The glyphs' own side bearings add a pixel or two.
    EXPECT_GE(gap, style.pt(12) - 1);
    EXPECT_LE(gap, style.pt(12) + 3);
  }
}

TEST_F(PanelViewsTest, SettingsAskedForWhileThePanelIsOutReplaceTheList) {
  PanelWindow window(
      loop, reduceMotion,
      [this](const PanelRequest& request) -> std::unique_ptr<PanelContent> {
        auto content = std::make_unique<BatteryPanel>(BatteryPanelDependencies{
            loop, source, reduceMotion, symbols,
            [](std::function<void()>) {
              auto* page = new QLabel("settings");
              // Lets the test tell this page from the other labels in the panel.
              page->setObjectName("settingsPage");
              return page;
            },
            nullptr});
        // Applies when content is built. The second present() below keeps the existing content, so
        // its request has to reach the panel by another way than this factory.
        if (request.showsSettings) content->model().showSettings();
        return content;
      },
      PanelWindowOptions{});
  window.present({});
  loop.advance(1);
  auto* content = dynamic_cast<BatteryPanel*>(window.content());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->findChild<QLabel*>("settingsPage"), nullptr);
  ASSERT_TRUE(viewIn<FooterView>(*content)->isVisibleTo(content));

  // "Settings…" in the tray's menu.
  window.present({std::nullopt, true});
  loop.advance(1);
  EXPECT_EQ(window.content(), content) << "the same content stays out";
  auto* page = content->findChild<QLabel*>("settingsPage");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisibleTo(content));
  // The footer is still in the tree, where viewIn finds it, but hidden behind the settings.
  EXPECT_FALSE(viewIn<FooterView>(*content)->isVisibleTo(content));
  window.dismiss();
  loop.advance(1);
}

}  // namespace
}  // namespace voltaro
