/*
 * Runs continuousRoundedRect over a table of rectangles and radii and checks the resulting shape
 * by its geometry instead of comparing stored coordinates. One test reads the raw path elements
 * for containment, closure and fill rule. Another splits the path into segments and compares the
 * directions on both sides of a join. The last covers rectangles without area. The first two share
 * the table, so a new row has to satisfy both.
 */
#include "glyphs/ContinuousCorners.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <cmath>
#include <vector>

namespace voltaro {
namespace {

struct Segment {
  std::vector<QPointF> points;  // 2 for a line, 4 for a cubic
  bool isCubic() const { return points.size() == 4; }
};

// The path's segments in order, dropping zero-length lines.
std::vector<Segment> segments(const QPainterPath& path) {
  std::vector<Segment> result;
  QPointF at;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo()) {
      at = e;
    } else if (e.isLineTo()) {
      // A zero-length line has no direction, and unit() would divide by zero on it.
      if (QPointF(e) != at) result.push_back({{at, e}});
      at = e;
    } else if (e.isCurveTo()) {
      // QPainterPath stores a cubic as a curve-to element followed by two data elements, so the
      // second control point and the end point are read at i + 1 and i + 2.
      const QPointF c1 = e, c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
      result.push_back({{at, c1, c2, end}});
      at = end;
      i += 2;
    }
  }
  return result;
}

// For unit vectors the cross product is the sine of the angle between them: 0 when they are
// parallel, whether they point the same way or opposite ways. The sign of the dot product tells
// those two apart.
double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }
// Needs a non-zero vector, since the length is the divisor.
QPointF unit(QPointF v) { return v / std::hypot(v.x(), v.y()); }

struct Case {
  const char* name;
  QRectF rect;
  CornerRadii radii;
  // False where the radii use up the sides, as with 9 on a 10 by 4 rectangle; the test then
  // doesn't insist on a line meeting a curve.
  bool hasStraightEdges = true;
};

const Case kCases[] = {
    {"body outline", {0.6, 3.1, 23.6, 11.8}, {3.8, 3.8, 3.8, 3.8}},
    {"inner area", {2.35, 4.0, 20.1, 8.3}, {2.07, 2.07, 2.07, 2.07}},
    {"cap, clamped across its width", {25.7, 7.0, 1.56, 4.94}, {0, 1.56, 1.56, 0}},
    {"radius larger than the rectangle", {0, 0, 10, 4}, {9, 9, 9, 9}, false},
};

TEST(ContinuousCornersTest, StaysInsideItsRectangleAndIsClosed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QPainterPath path = continuousRoundedRect(c.rect, c.radii);
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    // Béziers lie within their control points' hull, so checking every point suffices.
    const QRectF grown = c.rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9);
    // The rectangle was grown by 1e-9 so that a point computed onto an edge isn't rejected for
    // rounding.
    for (int i = 0; i < path.elementCount(); ++i) EXPECT_TRUE(grown.contains(QPointF(path.elementAt(i))));
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(path.elementAt(path.elementCount() - 1)));
    EXPECT_TRUE(path.contains(c.rect.center()));
    // Rounded corners leave the rectangle's corner points outside.
    if (c.radii.topRight > 0) {
      EXPECT_FALSE(path.contains(c.rect.topRight() + QPointF(-0.01, 0.01)));
    }
    // A zero radius must keep its corner square, so here the same kind of probe, 0.01 in from both
    // edges, has to be inside.
    if (c.radii.topLeft == 0) {
      EXPECT_TRUE(path.contains(c.rect.topLeft() + QPointF(0.01, 0.01)));
    }
  }
}

TEST(ContinuousCornersTest, MeetsStraightEdgesTangentiallyWithoutCurvature) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Segment> list = segments(continuousRoundedRect(c.rect, c.radii));
    int lineToCurve = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      const Segment& a = list[i];
      // Wraps round to the first segment, so the join where the path closes is checked too.
      const Segment& b = list[(i + 1) % list.size()];
      const QPointF join = a.points.back();
      // Square corners are corners.
      if ((join.x() == c.rect.left() || join.x() == c.rect.right()) &&
          (join.y() == c.rect.top() || join.y() == c.rect.bottom())) {
        continue;
      }
      // Direction arriving at and leaving the join; for a cubic also the
      // next control point, which must lie on the same line for zero curvature.
      const QPointF in = unit(join - a.points[a.points.size() - 2]);
      const QPointF out = unit(b.points[1] - join);
      if (a.isCubic() || b.isCubic()) {
        EXPECT_NEAR(cross(in, out), 0, 1e-9) << "kink at " << join.x() << "," << join.y();
        // Without this a cusp would pass: a path that turns straight back also has a cross product
        // of 0.
        EXPECT_GT(dot(in, out), 0);
      }
      if (!a.isCubic() && b.isCubic()) {
        ++lineToCurve;
        EXPECT_NEAR(cross(in, unit(b.points[2] - join)), 0, 1e-9);
      }
      if (a.isCubic() && !b.isCubic()) {
        EXPECT_NEAR(cross(out, unit(join - a.points[1])), 0, 1e-9);
      }
    }
    // Keeps the test from passing on nothing, since the zero-curvature checks on entering a curve
    // run only where a line meets one.
    if (c.hasStraightEdges) {
      EXPECT_GT(lineToCurve, 0);
    }
  }
}

TEST(ContinuousCornersTest, EmptyRectangleGivesEmptyPath) {
  EXPECT_TRUE(continuousRoundedRect(QRectF(0, 0, 0, 5), 1).isEmpty());
  EXPECT_TRUE(continuousRoundedRect(QRectF(0, 0, 5, 0), 1).isEmpty());
}

}  // namespace
}  // namespace voltaro
