#include "glyphs/BatteryWithLevel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "glyphs/BatteryShapes.h"
#include "tests/glyphs/OffscreenGui.h"

namespace voltaro {
namespace {

using testing::pixelAt;
using testing::transparentImage;

constexpr double kScale = 4;
const QColor kTint(200, 40, 40);

struct Counts {
  int clear = 0;  // alpha 0
  int solid = 0;  // the tint, opaque
};

// Counts clear and solid pixels over the band of the inner area the digits
// cross (clear of its rounded ends), between the fractions `from` and `to` of
// its width.
Counts scan(const QImage& image, const QRectF& inner, double from, double to) {
  Counts counts;
  const double left = inner.left() + std::max(from, 0.15) * inner.width();
  const double right = inner.left() + std::min(to, 0.85) * inner.width();
  for (double x = left; x < right; x += 0.25) {
    for (double y = inner.center().y() - 2.5; y < inner.center().y() + 2.5; y += 0.25) {
      const QColor c = pixelAt(image, x, y);
      if (c.alpha() == 0) ++counts.clear;
      if (c.alpha() == 255 && c.rgb() == kTint.rgb()) ++counts.solid;
    }
  }
  return counts;
}

class BatteryWithLevelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensureOffscreenGui(); }

  QImage render(std::int64_t level, QPointF origin = {}) {
    const QSizeF size = BatteryWithLevel::layoutSize(18);
    QImage image = transparentImage(size + QSizeF(origin.x(), origin.y()), kScale);
    QPainter painter(&image);
    BatteryWithLevel{level, kTint, 10}.paint(painter, QRectF(origin, size));
    return image;
  }

  GlyphMetrics metrics_ = GlyphMetrics::of(QRectF(QPointF(0, 0), BatteryWithLevel::layoutSize(18)));
};

TEST_F(BatteryWithLevelTest, DigitsAreHolesInTheFillAndSolidOutsideIt) {
  const QRectF inner = metrics_.innerArea();
  // Full: the fill is solid except where the digits cut through it.
  const Counts full = scan(render(100), inner, 0, 1);
  EXPECT_GT(full.solid, 100);
  EXPECT_GT(full.clear, 20);
  // Empty: the digits are drawn solid on nothing.
  const Counts empty = scan(render(0), inner, 0, 1);
  EXPECT_GT(empty.solid, 5);
  EXPECT_GT(empty.clear, 100);
  // Half: the filled left half has holes, the empty right half solid digits.
  const QImage half = render(50);
  const Counts left = scan(half, inner, 0, 0.49);
  const Counts right = scan(half, inner, 0.51, 1);
  EXPECT_GT(left.clear, 5);
  EXPECT_GT(left.solid, 50);
  EXPECT_GT(right.solid, 5);
  EXPECT_GT(right.clear, 50);
}

TEST_F(BatteryWithLevelTest, CaseAtNinetyPercentAndFrameOriginOnlyMoves) {
  const QPointF stroke(metrics_.body.center().x(), metrics_.body.top() + metrics_.stroke / 2);
  EXPECT_NEAR(pixelAt(render(50), stroke.x(), stroke.y()).alpha(), 230, 2);
  const QImage moved = render(50, QPointF(5, 3));
  EXPECT_NEAR(pixelAt(moved, stroke.x() + 5, stroke.y() + 3).alpha(), 230, 2);
  EXPECT_EQ(pixelAt(moved, 2, 2).alpha(), 0);
}

TEST(BatteryWithNumberTest, NumberSizeAndLayout) {
  testing::ensureOffscreenGui();
  struct Case {
    std::int64_t level;
    double numberSize;
  };
  for (const Case& c : {Case{100, 8.5}, Case{99, 10}, Case{0, 10}, Case{150, 10}}) {
    EXPECT_EQ((BatteryWithNumber{{c.level, ChargeState::charging, 0}, kTint, true}).numberSize(), c.numberSize)
        << c.level;
  }
  const QSizeF battery = batterySymbolSize(18);
  EXPECT_EQ((BatteryWithNumber{{50}, kTint, false}).layoutSize(), battery);
  const QSizeF withBolt = BatteryWithNumber{{50}, kTint, true}.layoutSize();
  const QSizeF bolt = boltSymbolPath(10, QFont::Bold).boundingRect().size();
  EXPECT_NEAR(withBolt.width(), bolt.width() + 1.5 + battery.width(), 1e-9);
  EXPECT_EQ(withBolt.height(), std::max(bolt.height(), battery.height()));

  // The bolt sits left of the battery, vertically centred, in the tint.
  QImage image = transparentImage(withBolt, kScale);
  QPainter painter(&image);
  BatteryWithNumber{{50, ChargeState::charging, 0}, kTint, true}.paint(painter, QPointF(0, 0));
  painter.end();
  const QColor boltCentre = pixelAt(image, bolt.width() / 2, withBolt.height() / 2);
  EXPECT_EQ(boltCentre.rgb(), kTint.rgb());
  EXPECT_EQ(pixelAt(image, bolt.width() + 0.75, withBolt.height() / 2).alpha(), 0);  // the spacing
}

}  // namespace
}  // namespace voltaro
