#include "glyphs/ContinuousCorners.h"

#include <algorithm>

namespace voltaro {
namespace {

// One corner in unit form: the corner point at the origin, the incoming edge
// along -x from (-1, 0), the outgoing edge along +y to (0, 1). The first cubic
// keeps its first three points on the incoming edge (zero curvature there) and
// ends on the diagonal at (-m, m) heading along it; the second is its mirror.
constexpr double kMid = 0.1917;   // (1 - 1/√2) / extent: meets a circle's midpoint
constexpr double kInner = 0.62;   // where the first handle sits along the edge

struct Corner {
  QPointF at;       // the rectangle's corner
  QPointF inward;   // unit step back along the incoming edge, scaled by its extent
  QPointF outward;  // unit step along the outgoing edge, scaled by its extent
};

// Adds the corner, starting from the point `inward` away from it (where the
// path already is) and ending `outward` away from it.
void addCorner(QPainterPath& path, const Corner& c) {
  const auto point = [&](double along, double across) {
    // `along`: distance back along the incoming edge; `across`: along the outgoing.
    return c.at + c.inward * along + c.outward * across;
  };
  const QPointF mid = point(kMid, kMid);
  path.cubicTo(point(kInner, 0), point(2 * kMid, 0), mid);
  path.cubicTo(point(0, 2 * kMid), point(0, kInner), point(0, 1));
}

// Shortens two corner extents that share an edge of length `side` so they fit.
void fit(double& a, double& b, double side) {
  const double sum = a + b;
  if (sum > side && sum > 0) {
    a *= side / sum;
    b *= side / sum;
  }
}

}  // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, const CornerRadii& radii) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const QRectF r = rect.normalized();
  if (r.width() <= 0 || r.height() <= 0) return path;

  const auto extent = [](double radius) { return std::max(0.0, radius) * kContinuousCornerExtent; };
  // Extents along the horizontal (h) and vertical (v) edges of each corner.
  double tlH = extent(radii.topLeft), trH = extent(radii.topRight);
  double brH = extent(radii.bottomRight), blH = extent(radii.bottomLeft);
  double tlV = tlH, trV = trH, brV = brH, blV = blH;
  fit(tlH, trH, r.width());
  fit(blH, brH, r.width());
  fit(tlV, blV, r.height());
  fit(trV, brV, r.height());

  const double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  path.moveTo(l + tlH, t);
  path.lineTo(rt - trH, t);
  if (trH > 0 && trV > 0) addCorner(path, {{rt, t}, {-trH, 0}, {0, trV}});
  path.lineTo(rt, b - brV);
  if (brH > 0 && brV > 0) addCorner(path, {{rt, b}, {0, -brV}, {-brH, 0}});
  path.lineTo(l + blH, b);
  if (blH > 0 && blV > 0) addCorner(path, {{l, b}, {blH, 0}, {0, -blV}});
  path.lineTo(l, t + tlV);
  if (tlH > 0 && tlV > 0) addCorner(path, {{l, t}, {0, tlV}, {tlH, 0}});
  path.closeSubpath();
  return path;
}

}  // namespace voltaro
