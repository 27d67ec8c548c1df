/*
 * Checks the geometry of the battery case, the charge fill and the bolt directly on their paths,
 * without painting. Expected boxes and probe points are derived from the glyph metrics of a wide
 * and a tall rectangle. Much of it concerns the bolt, which is drawn solid with a clear gap while
 * the fill ends before its right edge, and is cut out of the fill from that edge on. The last test
 * repeats many paths in another order to show that earlier calls leave no trace.
 */
#include "glyphs/BatteryShapes.h"

#include "glyphs/ContinuousCorners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace voltaro {
namespace {

constexpr double kTolerance = 1e-6;

// A menu-bar sized frame (0.52 w > h) and a tall one (0.52 w < h).
const QRectF kWide(3, 2, 27.3, 13);
// Here the width limits the body height, 0.52 * 20 = 10.4 against 30; in the wide frame 0.52 *
// 27.3 = 14.196 exceeds 13, so the height does.
const QRectF kTall(1, 1, 20, 30);

void expectRect(const QRectF& actual, const QRectF& expected, double tolerance = kTolerance) {
  EXPECT_NEAR(actual.left(), expected.left(), tolerance);
  EXPECT_NEAR(actual.top(), expected.top(), tolerance);
  EXPECT_NEAR(actual.right(), expected.right(), tolerance);
  EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
}

// Projects `p` onto the line through `a` and `b` and clamps the position to 0..1, so a point
// beyond an end is measured to that end. The two ends must differ, since the squared length is the
// divisor.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double t = std::clamp(QPointF::dotProduct(p - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
  const QPointF d = p - (a + t * ab);
  return std::hypot(d.x(), d.y());
}

double distanceToOutline(QPointF p, const QPolygonF& polygon) {
  double best = INFINITY;
  for (int i = 0; i < polygon.size(); ++i) {
    // The modulo joins the last corner to the first, closing the outline.
    best = std::min(best, distanceToSegment(p, polygon[i], polygon[(i + 1) % polygon.size()]));
  }
  return best;
}

TEST(BatteryShapesTest, MetricsFollowTheFormulasForWideAndTallRectangles) {
  struct Case {
    const char* name;
    QRectF rect;
    double bodyHeight;
  };
  for (const Case& c : {Case{"wide", kWide, 13}, Case{"tall", kTall, 0.52 * 20}}) {
    SCOPED_TRACE(c.name);
    const GlyphMetrics m = GlyphMetrics::of(c.rect);
    const double h = c.bodyHeight;
    const double midY = c.rect.center().y();
    EXPECT_NEAR(m.bodyHeight, h, kTolerance);
    // The 0.19 h taken off the width is the gap of 0.07 h plus the cap of 0.12 h, so the cap ends
    // exactly at the frame's right edge. For h = 13 that is 2.47.
    expectRect(m.body, QRectF(c.rect.left(), midY - h / 2, c.rect.width() - 0.19 * h, h));
    expectRect(m.cap, QRectF(m.body.right() + 0.07 * h, midY - 0.19 * h, 0.12 * h, 0.38 * h));
    EXPECT_NEAR(m.cap.right(), c.rect.right(), kTolerance);
    EXPECT_NEAR(m.stroke, 0.095 * h, kTolerance);
    EXPECT_NEAR(m.cornerRadius, 0.34 * h, kTolerance);

    // The case spans body and cap exactly: the stroke lies inside the body.
    const QRectF caseBox = BatteryCase().path(c.rect).boundingRect();
    expectRect(caseBox, QRectF(QPointF(c.rect.left(), midY - h / 2), QPointF(c.rect.right(), midY + h / 2)), 1e-3);

    // The bolt is 1.02 times the height left after 1.9 strokes at top and bottom. For h = 13 the
    // stroke is 1.235, leaving 8.307, so b is about 8.473 and a about 5.762.
    const double b = 1.02 * (h - 2 * 1.9 * m.stroke);
    const double a = 0.68 * b;
    const QPointF centre = m.body.center();
    expectRect(boltPolygon(m).boundingRect(),
               QRectF(QPointF(centre.x() - 0.48 * a, centre.y() - b / 2), QPointF(centre.x() + 0.48 * a, centre.y() + b / 2)));
    // The full charge fills the inner area.
    expectRect(BatteryCharge{100, false}.path(c.rect).boundingRect(), m.innerArea(), 1e-3);
  }
}

TEST(BatteryShapesTest, BoltCornersComeInOrder) {
  const GlyphMetrics m = GlyphMetrics::of(kWide);
  const QPolygonF bolt = boltPolygon(m);
  const QSizeF size = m.boltSize();
  const QPointF c = m.body.center();
  // Corners as fractions of the bolt's size, measured from its top left. Subtracting 0.5 recentres
  // them, so 0.64 lies 0.14 widths right of the centre. The horizontal range is 0.02 to 0.98,
  // which is why the bounding box above reaches only 0.48 widths to each side.
  const double uv[6][2] = {{0.64, 0}, {0.02, 0.58}, {0.45, 0.58}, {0.36, 1}, {0.98, 0.42}, {0.55, 0.42}};
  // Stops the test here on a wrong count, because the loop indexes six corners.
  ASSERT_EQ(bolt.size(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(bolt[i].x(), c.x() + (uv[i][0] - 0.5) * size.width(), kTolerance) << i;
    EXPECT_NEAR(bolt[i].y(), c.y() + (uv[i][1] - 0.5) * size.height(), kTolerance) << i;
  }
}

TEST(BatteryShapesTest, CaseIsTheStrokedOutlineNotItsInterior) {
  for (const QRectF& rect : {kWide, kTall}) {
    const GlyphMetrics m = GlyphMetrics::of(rect);
    const QPainterPath path = BatteryCase().path(rect);
    const double s = m.stroke;
    const double cy = m.body.center().y();
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_TRUE(path.contains(QPointF(m.body.left() + s / 2, cy)));
    EXPECT_TRUE(path.contains(QPointF(m.body.right() - s / 2, cy)));
    EXPECT_TRUE(path.contains(QPointF(m.body.center().x(), m.body.top() + s / 2)));
    EXPECT_FALSE(path.contains(m.body.center()));
    // 1.2 strokes in is just past the line's inner edge, and the next probe is just outside the
    // body: together they bound the line on both sides.
    EXPECT_FALSE(path.contains(QPointF(m.body.left() + 1.2 * s, cy)));
    EXPECT_FALSE(path.contains(QPointF(m.body.left() - 0.05 * s, cy)));
    // The gap is 0.07 h wide, so this is its middle.
    EXPECT_FALSE(path.contains(QPointF(m.body.right() + 0.035 * m.bodyHeight, cy)));  // the gap
    EXPECT_TRUE(path.contains(m.cap.center()));
    // The cap's left corners are square, its right ones rounded.
    EXPECT_TRUE(path.contains(m.cap.topLeft() + QPointF(0.01, 0.01)));
    EXPECT_FALSE(path.contains(m.cap.topRight() + QPointF(-0.01, 0.01)));
  }
}

TEST(BatteryShapesTest, LevelsClampAndZeroIsEmpty) {
  const auto charge = [](double level, bool hasBolt) { return BatteryCharge{level, hasBolt}.path(kWide); };
  EXPECT_TRUE(charge(0, false).isEmpty());
  EXPECT_TRUE(charge(-5, false).isEmpty());
  EXPECT_EQ(charge(150, false), charge(100, false));
  EXPECT_EQ(charge(150, true), charge(100, true));
  // With a bolt, level 0 is not an empty path, so the clamped level is compared with that path
  // instead.
  EXPECT_EQ(charge(-5, true), charge(0, true));
  // NaN fails every ordering comparison, so an ordinary clamp would pass it through.
  EXPECT_EQ(BatteryCharge::fraction(NAN), 0);
  EXPECT_DOUBLE_EQ(BatteryCharge::fraction(42.5), 0.425);
}

TEST(BatteryShapesTest, FillEndsStraightAndFollowsTheRoundedLeftEnd) {
  const GlyphMetrics m = GlyphMetrics::of(kWide);
  const QRectF inner = m.innerArea();
  const QPainterPath path = BatteryCharge{50, false}.path(kWide);
  EXPECT_EQ(path.fillRule(), Qt::WindingFill);
  const double end = inner.left() + 0.5 * inner.width();
  EXPECT_NEAR(path.boundingRect().right(), end, 1e-3);
  EXPECT_TRUE(path.contains(QPointF(end - 0.01, inner.top() + 0.01)));  // square right end
  EXPECT_FALSE(path.contains(QPointF(end + 0.01, inner.center().y())));
  EXPECT_FALSE(path.contains(inner.topLeft() + QPointF(0.05, 0.05)));  // rounded left end
  EXPECT_TRUE(path.contains(QPointF(inner.left() + 0.05, inner.center().y())));
}

// Scans the body on a fine grid and checks every point against the rule for
// a fill that stops short of the bolt: solid bolt, a clear band of 0.8 strokes
// around it, fill elsewhere left of the bolt's spine.
TEST(BatteryShapesTest, LowFillStopsShortOfASolidBoltWithAClearGap) {
  for (const QRectF& rect : {kWide, kTall}) {
    // 45 and 55 end on either side of the middle, so the fill is also tried where it runs in
    // behind the bolt.
    for (double level : {0.0, 30.0, 45.0, 55.0}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " rect height " << rect.height());
      const GlyphMetrics m = GlyphMetrics::of(rect);
      const QPolygonF bolt = boltPolygon(m);
      const QPainterPath path = BatteryCharge{level, true}.path(rect);
      EXPECT_EQ(path.fillRule(), Qt::WindingFill);
      const QRectF inner = m.innerArea();
      const QPainterPath innerOutline = continuousRoundedRect(inner, m.innerCornerRadius());
      // Requires the four neighbours 0.05 away to be inside as well, which keeps points on the
      // rounded outline out of the fill rule.
      const auto wellInside = [&](QPointF p) {
        for (QPointF step : {QPointF(0.05, 0), QPointF(-0.05, 0), QPointF(0, 0.05), QPointF(0, -0.05)}) {
          if (!innerOutline.contains(p + step)) return false;
        }
        return true;
      };
      const double fillEnd = inner.left() + level / 100 * inner.width();
      // 0.14 widths left of the centre is the bolt's lower tip, at fraction 0.36. Points right of
      // it that are within the fill's reach but clear of the bolt and its gap are not judged.
      const double spineLeft = m.body.center().x() - 0.14 * m.boltSize().width();
      const double s = m.stroke;
      int inBolt = 0, inGap = 0, inFill = 0;
      for (double x = m.body.left(); x <= m.body.right(); x += m.bodyHeight / 97) {
        for (double y = m.body.top(); y <= m.body.bottom(); y += m.bodyHeight / 89) {
          const QPointF p(x, y);
          const double d = distanceToOutline(p, bolt);
          if (d < 0.02 * s) continue;  // too close to an edge to call
          if (bolt.containsPoint(p, Qt::WindingFill)) {
            ++inBolt;
            EXPECT_TRUE(path.contains(p)) << x << "," << y;
          } else if (d < 0.78 * s) {
            // The limits 0.78 and 0.82 bracket the nominal 0.8 strokes, so points on the gap's
            // outer edge are not held to either rule.
            ++inGap;
            EXPECT_FALSE(path.contains(p)) << x << "," << y;
          } else if (d > 0.82 * s && x < std::min(fillEnd, spineLeft) - 0.02 && wellInside(p)) {
            ++inFill;
            EXPECT_TRUE(path.contains(p)) << x << "," << y;
          } else if (x > fillEnd + 0.02 || !inner.contains(p)) {
            EXPECT_FALSE(path.contains(p)) << x << "," << y;
          }
        }
      }
      // The counts prove that each region was really sampled; without them a region that no grid
      // point hits would pass unnoticed.
      EXPECT_GT(inBolt, 20);
      EXPECT_GT(inGap, 20);
      if (level == 0) {
        // At level 0 the fill ends at the inner area's left edge, so no point can qualify.
        EXPECT_EQ(inFill, 0);
      } else {
        EXPECT_GT(inFill, 20);
      }
    }
  }
}

TEST(BatteryShapesTest, FullEnoughFillHasTheBoltAsAHole) {
  for (const QRectF& rect : {kWide, kTall}) {
    const GlyphMetrics m = GlyphMetrics::of(rect);
    const QRectF inner = m.innerArea();
    const QPolygonF bolt = boltPolygon(m);
    const QPainterPath path = BatteryCharge{95, true}.path(rect);
    EXPECT_FALSE(path.contains(m.body.center()));
    // A tenth of a stroke outside the bolt's box is already filled: the hole has no gap around it,
    // unlike the solid bolt.
    EXPECT_TRUE(path.contains(QPointF(bolt.boundingRect().left() - 0.1 * m.stroke, m.body.center().y())));
    EXPECT_TRUE(path.contains(QPointF(bolt.boundingRect().right() + 0.1 * m.stroke, m.body.center().y())));
    EXPECT_TRUE(path.contains(QPointF(inner.left() + 0.94 * inner.width(), m.body.center().y())));
    // Exactly at the bolt's right edge the fill already cuts the bolt out.
    const double atEdge = (bolt.boundingRect().right() - inner.left()) / inner.width() * 100 + 1e-9;
    EXPECT_FALSE((BatteryCharge{atEdge, true}.path(rect).contains(m.body.center())));
    // Half a level lower the fill stops short again and the centre turns from hole to solid bolt.
    // The 1e-9 above keeps rounding from landing just under the switch.
    EXPECT_TRUE((BatteryCharge{atEdge - 0.5, true}.path(rect).contains(m.body.center())));
  }
}

// The level-independent parts are kept per rectangle: going back and forth
// between more rectangles than are kept, and between bolt and none, must give
// each rectangle its own path every time.
TEST(BatteryShapesTest, PathsDoNotDependOnWhatWasDrawnBefore) {
  std::vector<QRectF> rects;
  for (int i = 0; i < 12; ++i) rects.emplace_back(i * 0.25, 1, 20 + i, 9 + i * 0.5);
  struct Drawn {
    QRectF rect;
    double level;
    bool bolt;
    QPainterPath path;
  };
  std::vector<Drawn> first;
  for (const QRectF& rect : rects) {
    for (double level : {0.0, 30.0, 95.0}) {
      // Each rectangle adds six entries, by level and then without the bolt before with it.
      // Entries 1 and 7 are therefore both level 0 with the bolt, for the first and second
      // rectangle.
      for (bool bolt : {false, true}) first.push_back({rect, level, bolt, BatteryCharge{level, bolt}.path(rect)});
    }
  }
  // Going backwards asks for the latest rectangles first and the oldest last, after all the others
  // have been drawn in between.
  for (auto it = first.rbegin(); it != first.rend(); ++it) {
    EXPECT_TRUE((BatteryCharge{it->level, it->bolt}.path(it->rect) == it->path))
        << it->rect.x() << "," << it->rect.width() << " level " << it->level << " bolt " << it->bolt;
  }
  // Different rectangles really give different paths.
  EXPECT_FALSE(first[7].path == first[1].path);
}

}  // namespace
}  // namespace voltaro
