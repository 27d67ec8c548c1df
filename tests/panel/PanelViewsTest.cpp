// The panel's content views on Qt's offscreen platform, in virtual time.
#include "panel/BatteryPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <cstdlib>

#include "testing/ManualLoop.h"
#include "tests/support/FakePanelSource.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;

void ensureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "panel_views_tests";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

void pressKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(&widget, &press);
}

class PanelViewsTest : public ::testing::Test {
 protected:
  PanelViewsTest() {
    ensureApplication();
    source.values.hasPairedPhone = true;
    source.values.macReading = BatteryReading{60, ChargeState::onBattery, kNow};
    setPhone(ChargeState::onBattery);
    source.estimate = MacTimeEstimate::untilEmpty(3600);
  }

  void setPhone(ChargeState state) {
    source.values.snapshot.reports[DeviceKind::iPhone] = {DeviceKind::iPhone, BatteryReading{50, state, loop.now()},
                                                          std::nullopt, std::nullopt};
  }

  std::unique_ptr<BatteryPanel> makePanel(std::function<QWidget*(std::function<void()>)> settings = nullptr,
                                          std::function<QWidget*(const Pairing&)> pairingCode = nullptr) {
    auto panel = std::make_unique<BatteryPanel>(
        BatteryPanelDependencies{loop, source, reduceMotion, symbols, std::move(settings), std::move(pairingCode)});
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    return panel;
  }

  ManualLoop loop{kNow};
  testing::FakePanelSource source;
  testing::FakeReduceMotion reduceMotion;
  SymbolSet symbols;
};

TEST_F(PanelViewsTest, ShortcutsOpenTheSettingsAndQuit) {
  QWidget* settingsPage = nullptr;
  std::function<void()> closeSettings;
  auto panel = makePanel([&](std::function<void()> close) {
    closeSettings = std::move(close);
    settingsPage = new QLabel("settings");
    return settingsPage;
  });
  panel->setReveal({true, false});
  const int listHeight = panel->idealSize().height();

  pressKey(*panel, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(panel->model().showsSettings());
  ASSERT_NE(settingsPage, nullptr);
  EXPECT_TRUE(settingsPage->isVisibleTo(panel.get()));
  EXPECT_LT(panel->idealSize().height(), listHeight);  // the list makes way

  closeSettings();
  EXPECT_FALSE(panel->model().showsSettings());
  EXPECT_EQ(panel->idealSize().height(), listHeight);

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
  panel->setReveal({true, false});
  EXPECT_EQ(source.heartbeats, 1);
  panel->setReveal({false, false});
  panel->setReveal({true, false});
  EXPECT_EQ(source.heartbeats, 2);
}

TEST_F(PanelViewsTest, ThePairingBlockShowsOnlyWhileNoPhoneIsPaired) {
  std::vector<std::string> shownLinks;
  auto panel = makePanel(nullptr, [&](const Pairing& pairing) {
    shownLinks.push_back(pairingURL(pairing));
    return new QLabel("code");
  });
  panel->setReveal({true, false});
  EXPECT_EQ(panel->findChild<QWidget*>("pairingCode"), nullptr) << "a phone is paired";

  source.values.hasPairedPhone = false;
  panel->model().sourceChanged();
  ASSERT_NE(panel->findChild<QWidget*>("pairingCode"), nullptr);
  ASSERT_EQ(shownLinks.size(), 1u);
  EXPECT_EQ(shownLinks[0], pairingURL(source.values.pairing));

  source.values.hasPairedPhone = true;
  panel->model().sourceChanged();
  EXPECT_EQ(panel->findChild<QWidget*>("pairingCode"), nullptr);
}

TEST_F(PanelViewsTest, ChargePulseOnlyOnAChangeIntoPowerWhileShown) {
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
    auto panel = makePanel();
    panel->setReveal({true, c.reducesMotion});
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
  EXPECT_EQ(panel->model().listNow(), kNow + 15);
  const int reads = source.estimateReads;
  panel.reset();
  loop.advance(60);
  EXPECT_EQ(source.estimateReads, reads);
}

}  // namespace
}  // namespace voltaro
