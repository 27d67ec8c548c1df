#include "glyphs/BatteryShapes.h"

#include <QPainterPathStroker>
#include <QTransform>
#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <utility>

#include "glyphs/ContinuousCorners.h"

namespace voltaro {
namespace {

constexpr double kMiterLimit = 10;

QPainterPath windingPath() {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  return path;
}

QPainterPath polygonPath(const QPolygonF& polygon) {
  QPainterPath path = windingPath();
  path.addPolygon(polygon);
  path.closeSubpath();
  return path;
}

QPainterPath rectPath(const QRectF& rect) {
  QPainterPath path = windingPath();
  path.addRect(rect);
  return path;
}

QPainterPath stroke(const QPainterPath& path, double width, Qt::PenJoinStyle join) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::FlatCap);
  stroker.setJoinStyle(join);
  stroker.setMiterLimit(kMiterLimit);
  QPainterPath outline = stroker.createStroke(path);
  outline.setFillRule(Qt::WindingFill);
  return outline;
}

// Qt's set operations keep the left operand's fill rule; keep it non-zero.
QPainterPath winding(QPainterPath path) {
  path.setFillRule(Qt::WindingFill);
  return path;
}

// Qt's set operations cut each curve into about one segment per unit of its
// size (3 to 64), too coarse for a glyph a dozen points tall and needlessly
// slow for a large one. The shapes are built with the body this many units
// tall, which gives the corners about ten segments each, and scaled back.
constexpr double kWorkingBodyHeight = 64;

// Builds `shape` for `rect` in the working scale and maps it back.
template <typename Build>
QPainterPath inWorkingScale(const QRectF& rect, Build build) {
  const double h = std::min(0.52 * rect.width(), rect.height());
  if (!(h > 0)) return windingPath();
  const double k = kWorkingBodyHeight / h;
  const QRectF working(rect.topLeft() * k, rect.size() * k);
  return winding(QTransform::fromScale(1 / k, 1 / k).map(build(working)));
}

}  // namespace

GlyphMetrics GlyphMetrics::of(const QRectF& rect) {
  GlyphMetrics m;
  const double h = std::min(0.52 * rect.width(), rect.height());
  const double midY = rect.center().y();
  m.bodyHeight = h;
  m.body = QRectF(rect.left(), midY - 0.5 * h, rect.width() - 0.19 * h, h);
  m.cap = QRectF(m.body.right() + 0.07 * h, midY - 0.19 * h, 0.12 * h, 0.38 * h);
  m.stroke = 0.095 * h;
  m.cornerRadius = 0.34 * h;
  return m;
}

QRectF GlyphMetrics::innerArea() const {
  const double inset = 1.9 * stroke;
  return body.adjusted(inset, inset, -inset, -inset);
}

double GlyphMetrics::innerCornerRadius() const { return cornerRadius - 1.9 * stroke; }

QSizeF GlyphMetrics::boltSize() const {
  const double b = 1.02 * innerArea().height();
  return {0.68 * b, b};
}

QPolygonF boltPolygon(const GlyphMetrics& m) {
  const QSizeF size = m.boltSize();
  const QPointF c = m.body.center();
  QPolygonF polygon;
  for (const QPointF& uv : kBoltCorners) {
    polygon << QPointF(c.x() + (uv.x() - 0.5) * size.width(), c.y() + (uv.y() - 0.5) * size.height());
  }
  return polygon;
}

namespace {

QPainterPath casePath(const QRectF& rect) {
  const GlyphMetrics m = GlyphMetrics::of(rect);
  const double s = m.stroke;
  const QPainterPath outline =
      continuousRoundedRect(m.body.adjusted(s / 2, s / 2, -s / 2, -s / 2), m.cornerRadius - s / 2);
  const double capRadius = m.cap.width();
  const QPainterPath cap = continuousRoundedRect(m.cap, CornerRadii{0, capRadius, capRadius, 0});
  return winding(stroke(outline, s, Qt::MiterJoin).united(cap));
}

// What the charge path takes from its rectangle alone, whatever the level:
// built once per rectangle, since the bolt's halo and the set operations on
// it cost more than the rest of a frame. A frame then only cuts one of these
// shapes at the fill's right end.
struct ChargeFrame {
  GlyphMetrics metrics;
  QPainterPath innerOutline;
  // With the bolt only:
  bool hasBoltParts = false;
  double boltRight = 0;
  QPainterPath bolt;
  // The body left of the bolt's spine, less the bolt and its halo: where a
  // fill that stops short of the bolt may go, the bolt then standing clear.
  QPainterPath leftOfHalo;
  // Where the inner outline's top and bottom edges run straight. A fill that
  // ends there is cut from one of these finished shapes with one rectangle,
  // which gives the same path as building it step by step; one that ends in
  // a corner is built step by step, so the corner is cut the same way.
  double straightLeft = 0;
  double straightRight = 0;
  QPainterPath innerAroundBolt;  // the inner outline less the bolt
  QPainterPath innerLeftOfHalo;  // the inner outline within leftOfHalo
  // The last path made in this rectangle, for a redraw at the same level.
  struct Made {
    double fraction = 0;
    bool hasBolt = false;
    QPainterPath path;
  };
  std::optional<Made> last;
};

ChargeFrame buildChargeFrame(const QRectF& rect, bool withBolt) {
  ChargeFrame frame;
  const GlyphMetrics& m = frame.metrics = GlyphMetrics::of(rect);
  frame.innerOutline = continuousRoundedRect(m.innerArea(), m.innerCornerRadius());
  if (!withBolt) return frame;

  frame.hasBoltParts = true;
  const QPolygonF boltCorners = boltPolygon(m);
  frame.boltRight = boltCorners.boundingRect().right();
  frame.bolt = polygonPath(boltCorners);
  const QPainterPath halo = stroke(frame.bolt, 1.6 * m.stroke, Qt::RoundJoin);
  const QPainterPath boltAndHalo = winding(frame.bolt.united(halo));
  const double a = m.boltSize().width();
  const double b = m.boltSize().height();
  const QPointF c = m.body.center();
  const QPainterPath leftOfBolt = polygonPath({QPointF(m.body.left(), m.body.top()),
                                               QPointF(c.x() + 0.14 * a, m.body.top()),
                                               QPointF(c.x() + 0.14 * a, c.y() - 0.5 * b),
                                               QPointF(c.x() - 0.14 * a, c.y() + 0.5 * b),
                                               QPointF(c.x() - 0.14 * a, m.body.bottom()),
                                               QPointF(m.body.left(), m.body.bottom())});
  frame.leftOfHalo = winding(leftOfBolt.subtracted(boltAndHalo));
  const QRectF inner = m.innerArea();
  const double corner = std::min(kContinuousCornerExtent * m.innerCornerRadius(), inner.width() / 2);
  frame.straightLeft = inner.left() + corner;
  frame.straightRight = inner.right() - corner;
  frame.innerAroundBolt = winding(frame.innerOutline.subtracted(frame.bolt));
  frame.innerLeftOfHalo = winding(winding(frame.innerOutline.intersected(leftOfBolt)).subtracted(boltAndHalo));
  return frame;
}

// The frames of the last few rectangles drawn in (a tray redraw goes through
// six sizes). Keyed on the exact coordinates: QRectF's own == is fuzzy.
ChargeFrame& chargeFrame(const QRectF& rect, bool withBolt) {
  struct Entry {
    std::array<double, 4> key;
    ChargeFrame frame;
  };
  constexpr size_t kKept = 8;
  thread_local std::deque<Entry> recent;
  const std::array<double, 4> key{rect.x(), rect.y(), rect.width(), rect.height()};
  for (auto it = recent.begin(); it != recent.end(); ++it) {
    if (it->key != key || (withBolt && !it->frame.hasBoltParts)) continue;
    if (it != recent.begin()) {
      Entry moved = std::move(*it);
      recent.erase(it);
      recent.push_front(std::move(moved));
    }
    return recent.front().frame;
  }
  recent.erase(std::remove_if(recent.begin(), recent.end(), [&](const Entry& e) { return e.key == key; }),
               recent.end());
  recent.push_front(Entry{key, buildChargeFrame(rect, withBolt)});
  if (recent.size() > kKept) recent.pop_back();
  return recent.front().frame;
}

QPainterPath makeChargePath(const ChargeFrame& frame, double f, bool hasBolt) {
  const QRectF inner = frame.metrics.innerArea();
  const QRectF fillRect(inner.left(), inner.top(), f * inner.width(), inner.height());
  const double end = fillRect.right();
  const bool endsOnStraightEdges = hasBolt && end > frame.straightLeft && end < frame.straightRight;
  if (endsOnStraightEdges) {
    const QPainterPath& shape = end >= frame.boltRight ? frame.innerAroundBolt : frame.innerLeftOfHalo;
    QPainterPath cut = winding(rectPath(fillRect).intersected(shape));
    if (end < frame.boltRight) cut.addPath(frame.bolt);  // clear of the fill
    return cut;
  }
  QPainterPath fill = windingPath();
  if (f > 0) fill = winding(rectPath(fillRect).intersected(frame.innerOutline));
  if (!hasBolt) return fill;

  if (end >= frame.boltRight) return winding(fill.subtracted(frame.bolt));
  // The halo is cut from the body beforehand; the bolt stands clear of what is left.
  QPainterPath kept = winding(fill.intersected(frame.leftOfHalo));
  kept.addPath(frame.bolt);
  return kept;
}

QPainterPath chargePath(const QRectF& rect, double level, bool hasBolt) {
  ChargeFrame& frame = chargeFrame(rect, hasBolt);
  const double f = BatteryCharge::fraction(level);
  if (!frame.last || frame.last->fraction != f || frame.last->hasBolt != hasBolt) {
    frame.last = ChargeFrame::Made{f, hasBolt, makeChargePath(frame, f, hasBolt)};
  }
  return frame.last->path;  // shares its data
}

}  // namespace

QPainterPath BatteryCase::path(const QRectF& rect) const {
  return inWorkingScale(rect, [](const QRectF& working) { return casePath(working); });
}

QPainterPath BatteryCharge::path(const QRectF& rect) const {
  return inWorkingScale(rect, [this](const QRectF& working) { return chargePath(working, level, hasBolt); });
}

double BatteryCharge::fraction(double level) {
  if (!(level > 0)) return 0;  // NaN counts as empty
  return std::min(level, 100.0) / 100;
}

}  // namespace voltaro
