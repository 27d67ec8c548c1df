#pragma once

#include <QPainterPath>
#include <QRectF>

namespace voltaro {

// Corner radii of a rounded rectangle, clockwise from the top left; 0 is square.
struct CornerRadii {
  double topLeft = 0;
  double topRight = 0;
  double bottomRight = 0;
  double bottomLeft = 0;

  bool operator==(const CornerRadii&) const = default;
};

// How far along each edge a continuous corner of radius r reaches, in units of
// r; it starts earlier than a circular arc of the same radius would.
inline constexpr double kContinuousCornerExtent = 1.528;

// A closed rounded rectangle whose corners are continuous curves: each corner
// is two cubic Béziers, mirrored about the corner's diagonal, whose curvature
// is zero where they meet the straight edges (so the edges run into the corner
// without a jump in curvature). When neighbouring corners do not fit along an
// edge, both are shortened along that edge only. The path stays inside `rect`,
// runs clockwise from the top edge, and uses the non-zero winding rule. An
// empty rectangle gives an empty path.
QPainterPath continuousRoundedRect(const QRectF& rect, const CornerRadii& radii);
inline QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
  return continuousRoundedRect(rect, CornerRadii{radius, radius, radius, radius});
}

}  // namespace voltaro
