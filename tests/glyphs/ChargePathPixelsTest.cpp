// The charge path is cut from shapes kept per rectangle; these must give the
// very pixels of building it step by step from the fill, at every level.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>

#include "glyphs/BatteryShapes.h"
#include "glyphs/ContinuousCorners.h"

namespace voltaro {
namespace {

// Takes the path by value and sets the rule on that copy. A new QPainterPath uses the odd-even
// rule, so the results of the boolean operations below pass through here again before they are
// used.
QPainterPath winding(QPainterPath path) {
  path.setFillRule(Qt::WindingFill);
  return path;
}

QPainterPath polygon(const QPolygonF& corners) {
  QPainterPath path = winding(QPainterPath());
  path.addPolygon(corners);
  path.closeSubpath();
  return path;
}

// The fill rectangle cut by the inner outline, then the bolt, its halo and
// the body right of the bolt's spine taken away one after the other.
QPainterPath stepByStep(const QRectF& rect, double level) {
  const double h = std::min(0.52 * rect.width(), rect.height());
  // Scales the smaller of the two limits to 64 units. For 27.3x13 that is min(14.196, 13) = 13, so
  // k is about 4.92; for 16x8 it is min(8.32, 8) = 8, so k is 8.
  const double k = 64 / h;  // the shapes' working scale
  // The origin is scaled along with the size, so one uniform scale by 1/k at the end puts the path
  // back on the rectangle: {0.5, 0, 16, 8} becomes {4, 0, 128, 64}.
  const QRectF working(rect.topLeft() * k, rect.size() * k);
  const GlyphMetrics m = GlyphMetrics::of(working);
  const QRectF inner = m.innerArea();
  const double f = BatteryCharge::fraction(level);
  QPainterPath fill = winding(QPainterPath());
  if (f > 0) {
    QPainterPath fillRect = winding(QPainterPath());
    fillRect.addRect(QRectF(inner.left(), inner.top(), f * inner.width(), inner.height()));
    fill = winding(fillRect.intersected(continuousRoundedRect(inner, m.innerCornerRadius())));
  }
  const QPolygonF corners = boltPolygon(m);
  const QPainterPath bolt = polygon(corners);
  QPainterPath path;
  // Once the fill's right edge reaches the bolt's, the bolt is a hole in the fill; before that it
  // is drawn solid, with a gap around it.
  if (inner.left() + f * inner.width() >= corners.boundingRect().right()) {
    path = winding(fill.subtracted(bolt));
  } else {
    QPainterPathStroker stroker;
    // The stroke is centred on the outline, so it reaches 0.8 strokes outwards and as far into the
    // bolt.
    stroker.setWidth(1.6 * m.stroke);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    const QPainterPath halo = winding(stroker.createStroke(bolt));
    const double a = m.boltSize().width();
    const double b = m.boltSize().height();
    const QPointF c = m.body.center();
    const QPainterPath leftOfBolt = polygon({QPointF(m.body.left(), m.body.top()),
                                             QPointF(c.x() + 0.14 * a, m.body.top()),
                                             QPointF(c.x() + 0.14 * a, c.y() - 0.5 * b),
                                             QPointF(c.x() - 0.14 * a, c.y() + 0.5 * b),
                                             QPointF(c.x() - 0.14 * a, m.body.bottom()),
                                             QPointF(m.body.left(), m.body.bottom())});
    const QPainterPath kept = winding(fill.intersected(leftOfBolt));
    // The bolt is united last because the halo also covers the bolt's own rim; subtracting the
    // halo afterwards would thin the bolt.
    path = winding(winding(kept.subtracted(winding(bolt.united(halo)))).united(bolt));
  }
  return winding(QTransform::fromScale(1 / k, 1 / k).map(path));
}

QImage drawn(const QPainterPath& path, const QRectF& rect, double scale) {
  // One point is added beyond the right and bottom edges, and the cast drops fractions: 27.3x13 at
  // scale 2 gives 56 by 28 pixels.
  QImage image(static_cast<int>((rect.right() + 1) * scale), static_cast<int>((rect.bottom() + 1) * scale),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  painter.fillPath(path, Qt::black);
  painter.end();
  return image;
}

TEST(ChargePathPixelsTest, EveryLevelDrawsExactlyAsBuiltStepByStep) {
  const QRectF rects[] = {{0, 0, 27.3, 13}, {1, 1, 20, 30}, {0.5, 0, 16, 8}, {0, 0, 44, 20}};
  int checked = 0;
  for (const QRectF& rect : rects) {
    for (double scale : {1.0, 2.0, 3.0}) {
      for (double level = 0; level <= 100; level += 0.37) {
        const QImage expected = drawn(stepByStep(rect, level), rect, scale);
        const QImage actual = drawn(BatteryCharge{level, true}.path(rect), rect, scale);
        ASSERT_TRUE(actual == expected) << "level " << level << " in " << rect.width() << "x" << rect.height()
                                        << " at " << scale << "x";
        ++checked;
      }
    }
  }
  // Guards against loops that compare too little: steps of 0.37 give 271 levels, times 4
  // rectangles and 3 scales is 3252 comparisons.
  EXPECT_GT(checked, 3000);
}

}  // namespace
}  // namespace voltaro
