#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <memory>

namespace voltaro {

// Draws a few layers into an offscreen image covering `bounds` (in the
// painter's coordinates, at the device's resolution) so that blending inside
// them (destination-in, destination-out) touches only the group, then
// composites the group onto the painter as one image.
class CompositingGroup {
 public:
  CompositingGroup(QPainter& target, const QRectF& bounds);
  ~CompositingGroup();  // composites, if not done yet
  CompositingGroup(const CompositingGroup&) = delete;
  CompositingGroup& operator=(const CompositingGroup&) = delete;

  // Paints in the same coordinates as the target painter; antialiased.
  QPainter& painter() { return *painter_; }
  // Draws the group onto the target (at the target's opacity).
  void composite();

 private:
  QPainter& target_;  // non-owned
  QRect deviceRect_;   // logical device pixels the group covers
  QImage image_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace voltaro
