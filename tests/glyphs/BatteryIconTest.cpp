/*
 * Paints the battery icon into a transparent image and probes single pixels to check its colour
 * rule, fill, bolt and case opacity. Each render returns the image together with the metrics of
 * the rectangle it was painted in, and the probe points are worked out from those metrics, so they
 * follow the layout size. The palette test paints nothing and compares against the same light and
 * dark looks that the renders use.
 */
#include "glyphs/BatteryIcon.h"

#include <gtest/gtest.h>

#include "glyphs/BatteryShapes.h"
#include "tests/glyphs/OffscreenGui.h"

namespace voltaro {
namespace {

using testing::pixelAt;
using testing::transparentImage;

constexpr double kScale = 2;
const GlyphAppearance kLight{Appearance::light, QColor(0, 0, 0, 128)};
const GlyphAppearance kDark{Appearance::dark, QColor(255, 255, 255, 140)};

BatteryReading reading(std::int64_t level, ChargeState state) { return {level, state, 0}; }

struct Render {
  QImage image;
  GlyphMetrics metrics;
};

// `drawnLevel` replaces the icon's own level for the fill, as during a sweep; without it the
// settled level is drawn.
Render render(const BatteryIcon& icon, const GlyphAppearance& look, std::optional<double> drawnLevel = std::nullopt) {
  const QSizeF size = BatteryIcon::layoutSize(13);
  Render result{transparentImage(size, kScale), GlyphMetrics::of(QRectF(QPointF(0, 0), size))};
  QPainter painter(&result.image);
  icon.paint(painter, QRectF(QPointF(0, 0), size), look, drawnLevel);
  return result;
}

// Where the fill is drawn at level 10 (left of the bolt and its gap) and on the case stroke.
QPointF fillPoint(const GlyphMetrics& m) { return {m.innerArea().left() + 1, m.body.center().y()}; }
// Half a stroke below the top edge is the middle of the line, away from its blended edges.
QPointF strokePoint(const GlyphMetrics& m) { return {m.body.center().x(), m.body.top() + m.stroke / 2}; }

// Alpha must match exactly, while each colour channel may be off by 2 for rounding.
void expectColor(const QColor& actual, const QColor& expected, int alpha) {
  EXPECT_EQ(actual.alpha(), alpha);
  EXPECT_NEAR(actual.red(), expected.red(), 2);
  EXPECT_NEAR(actual.green(), expected.green(), 2);
  EXPECT_NEAR(actual.blue(), expected.blue(), 2);
}

TEST(BatteryIconTest, ColourRuleAndOpacityOnTheRenderedGlyph) {
  struct Case {
    const char* name;
    BatteryIcon icon;
    GlyphAppearance look;
    QColor expected;
  };
  // The levels 20 and 21 pin both sides of the red limit. The tinted case uses level 10 on
  // battery, which would be red without the tint, and the plugged-in case uses 15 to show that
  // external power beats the low level.
  const Case cases[] = {
      {"tint wins", {reading(10, ChargeState::onBattery), QColor(0, 0, 255)}, kLight, QColor(0, 0, 255)},
      {"20 on battery is red", {reading(20, ChargeState::onBattery)}, kLight, systemRed(Appearance::light)},
      {"21 light is black", {reading(21, ChargeState::onBattery)}, kLight, QColor(0, 0, 0)},
      {"21 dark is white", {reading(21, ChargeState::unknown)}, kDark, QColor(255, 255, 255)},
      {"charging is green", {reading(10, ChargeState::charging)}, kDark, systemGreen(Appearance::dark)},
      {"full is green", {reading(100, ChargeState::full)}, kLight, systemGreen(Appearance::light)},
      {"plugged in is green", {reading(15, ChargeState::pluggedIn)}, kLight, systemGreen(Appearance::light)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.icon.color(c.look), c.expected);
    const Render r = render(c.icon, c.look);
    expectColor(pixelAt(r.image, fillPoint(r.metrics).x(), fillPoint(r.metrics).y()), c.expected, 255);
    // The case at 0.4 opacity.
    const QColor stroke = pixelAt(r.image, strokePoint(r.metrics).x(), strokePoint(r.metrics).y());
    // The expected colours are opaque, so 0.4 * 255 = 102.
    EXPECT_NEAR(stroke.alpha(), 102, 2);
  }
}

TEST(BatteryIconTest, NoReadingIsSecondaryWithAnEmptyFillAndNoBolt) {
  const BatteryIcon icon{};
  EXPECT_EQ(icon.color(kDark), kDark.secondaryLabel);
  EXPECT_FALSE(icon.hasBolt());
  EXPECT_EQ(icon.fillLevel(), 0);
  const Render r = render(icon, kDark);
  EXPECT_EQ(pixelAt(r.image, fillPoint(r.metrics).x(), fillPoint(r.metrics).y()).alpha(), 0);
  EXPECT_EQ(pixelAt(r.image, r.metrics.body.center().x(), r.metrics.body.center().y()).alpha(), 0);
  const QColor stroke = pixelAt(r.image, strokePoint(r.metrics).x(), strokePoint(r.metrics).y());
  // The secondary colour brings its own alpha, which multiplies with the case opacity: 140 * 0.4 =
  // 56.
  EXPECT_NEAR(stroke.alpha(), 140 * 0.4, 2);
}

TEST(BatteryIconTest, HiddenFillStillShowsTheBolt) {
  BatteryIcon icon{reading(80, ChargeState::charging)};
  icon.fillIsRevealed = false;
  EXPECT_EQ(icon.fillLevel(), 0);
  const Render r = render(icon, kLight);
  EXPECT_EQ(pixelAt(r.image, fillPoint(r.metrics).x(), fillPoint(r.metrics).y()).alpha(), 0);
  // The body's centre lies inside the bolt, so it is opaque although the fill is empty.
  expectColor(pixelAt(r.image, r.metrics.body.center().x(), r.metrics.body.center().y()),
              systemGreen(Appearance::light), 255);
}

TEST(BatteryIconTest, DrawsTheAnimatedLevelWhenGiven) {
  const BatteryIcon icon{reading(100, ChargeState::onBattery)};
  const Render settled = render(icon, kLight);
  const Render midway = render(icon, kLight, 5.0);
  // One unit inside the right end of the inner area: a fill of 100 covers it, a fill of 5 does not
  // reach it. The icon is on battery, so no bolt is involved.
  const QPointF right(settled.metrics.innerArea().right() - 1, settled.metrics.body.center().y());
  EXPECT_EQ(pixelAt(settled.image, right.x(), right.y()).alpha(), 255);
  EXPECT_EQ(pixelAt(midway.image, right.x(), right.y()).alpha(), 0);
}

TEST(BatteryIconTest, AppearanceComesFromThePalette) {
  testing::ensureOffscreenGui();
  QPalette dark(QColor(Qt::white), QColor(30, 30, 30));
  // The placeholder text colour has to come out as the secondary colour, hence the same white at
  // alpha 140 as in `kDark`.
  dark.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
  EXPECT_EQ(GlyphAppearance::fromPalette(dark), kDark);
  QPalette light(QColor(Qt::black), QColor(236, 236, 236));
  light.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
  EXPECT_EQ(GlyphAppearance::fromPalette(light), kLight);
}

}  // namespace
}  // namespace voltaro
