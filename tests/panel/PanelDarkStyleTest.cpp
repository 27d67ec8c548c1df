// The panel under the desktop's colour scheme, on Qt's offscreen platform:
// no platform theme plugin, so Qt's own palette is light and only ours can
// make it dark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <cstdlib>

#include "glyphs/DesktopPalette.h"
#include "panel/BatteryPanel.h"
#include "panel/PanelChrome.h"
#include "testing/ManualLoop.h"
#include "tests/support/FakeColorScheme.h"
#include "tests/support/FakePanelSource.h"
#include "tests/support/FakeReduceMotion.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kNow = 800000000;

void ensureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("QT_QPA_PLATFORMTHEME");
  static int argc = 1;
  static char name[] = "panel_dark_style_tests";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

// Mean relative luminance (0 black … 1 white) of the pixels the panel covers.
double meanLuminance(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  double sum = 0;
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 255) continue;  // outside the rounded corners
      sum += 0.2126 * pixel.redF() + 0.7152 * pixel.greenF() + 0.0722 * pixel.blueF();
      ++count;
    }
  }
  return count ? sum / count : -1;
}

class PanelDarkStyleTest : public ::testing::Test {
 protected:
  PanelDarkStyleTest() {
    ensureApplication();
    source.values.hasPairedPhone = true;
    source.values.macReading = BatteryReading{60, ChargeState::onBattery, kNow};
    source.values.snapshot.reports[DeviceKind::iPhone] = {
        DeviceKind::iPhone, BatteryReading{50, ChargeState::onBattery, kNow}, std::nullopt, std::nullopt};
  }

  // The panel as the window shows it: the chrome, opaque, with the content.
  std::unique_ptr<PanelChrome> showPanel(std::function<QWidget*(std::function<void()>)> settings = nullptr) {
    auto chrome = std::make_unique<PanelChrome>();
    chrome->setAttribute(Qt::WA_DontShowOnScreen);
    panel = new BatteryPanel({loop, source, reduceMotion, symbols, std::move(settings), nullptr});
    chrome->setContent(panel);
    PanelLook look;
    look.isContentShown = true;
    look.reducesMotion = true;
    look.isComposited = false;
    chrome->setLook(look);
    chrome->show();
    loop.advance(2);
    fit(*chrome);
    return chrome;
  }

  void fit(PanelChrome& chrome) {
    QApplication::processEvents();
    chrome.resize(panel->idealSize());
    QApplication::processEvents();
  }

  // Qt's own palette again for whatever runs next.
  void TearDown() override { QApplication::setPalette(QPalette()); }

  double luminance(PanelChrome& chrome) { return meanLuminance(chrome.grab().toImage()); }

  ManualLoop loop{kNow};
  testing::FakePanelSource source;
  testing::FakeReduceMotion reduceMotion;
  testing::FakeColorScheme scheme;
  SymbolSet symbols;
  BatteryPanel* panel = nullptr;  // owned by the chrome
};

TEST_F(PanelDarkStyleTest, TheSchemeDecidesThePanelsBackgroundAndASwitchRedrawsIt) {
  const QPalette qtPalette = QApplication::palette();
  ASSERT_FALSE(isDarkPalette(qtPalette));  // no theme plugin: Qt's light palette
  {
    // No preference and a light preference leave Qt's palette.
    SchemePalette follower(scheme);
    auto chrome = showPanel();
    const double noPreference = luminance(*chrome);
    EXPECT_GT(noPreference, 0.6);
    scheme.set(ColorScheme::light);
    EXPECT_FALSE(follower.isOverridingTheme());
    EXPECT_NEAR(luminance(*chrome), noPreference, 0.01);

    // Switching to dark while the panel is open redraws it dark.
    scheme.set(ColorScheme::dark);
    EXPECT_TRUE(follower.isOverridingTheme());
    fit(*chrome);
    const double dark = luminance(*chrome);
    EXPECT_LT(dark, 0.25);
    // The list was rebuilt in the dark style: its rows draw light text.
    EXPECT_EQ(GlyphAppearance::fromPalette(panel->palette()).appearance, Appearance::dark);

    // And back.
    scheme.set(ColorScheme::noPreference);
    fit(*chrome);
    EXPECT_NEAR(luminance(*chrome), noPreference, 0.01);
  }
  EXPECT_EQ(QApplication::palette(), qtPalette);
}

TEST_F(PanelDarkStyleTest, ADarkSchemeAtStartGivesADarkPanelAndSettingsPage) {
  scheme.scheme = ColorScheme::dark;
  SchemePalette follower(scheme);
  EXPECT_TRUE(isDarkPalette(QApplication::palette()));
  auto chrome = showPanel([](std::function<void()>) {
    auto* page = new QLabel("Settings");
    page->setMinimumSize(300, 400);
    return page;
  });
  EXPECT_LT(luminance(*chrome), 0.25);
  panel->model().showSettings();
  fit(*chrome);
  EXPECT_LT(luminance(*chrome), 0.25);

  // A theme that is dark already is kept as it is.
  QPalette themed = darkPalette();
  themed.setColor(QPalette::Window, QColor(20, 30, 50));
  EXPECT_FALSE(schemePaletteOver(ColorScheme::dark, themed).has_value());
  EXPECT_FALSE(schemePaletteOver(ColorScheme::light, themed).has_value());
  EXPECT_TRUE(schemePaletteOver(ColorScheme::dark, QPalette(Qt::white)).has_value());
}

}  // namespace
}  // namespace voltaro
