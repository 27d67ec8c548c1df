#include "glyphs/CompositingGroup.h"

#include <QPaintDevice>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

namespace voltaro {

CompositingGroup::CompositingGroup(QPainter& target, const QRectF& bounds) : target_(target) {
  const QTransform transform = target.worldTransform();
  deviceRect_ = transform.mapRect(bounds).toAlignedRect();
  const double ratio = target.device() ? target.device()->devicePixelRatioF() : 1.0;
  const QSize pixels(static_cast<int>(std::ceil(deviceRect_.width() * ratio)),
                     static_cast<int>(std::ceil(deviceRect_.height() * ratio)));
  image_ = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image_.setDevicePixelRatio(ratio);
  image_.fill(Qt::transparent);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setPen(Qt::NoPen);
  // Nothing outside the target's clip can show, so the group need not paint
  // it. The clip comes back through the inverse transform with rounding
  // error; a fractional edge would leave a faint seam where two clipped
  // paints meet, so it is widened to whole pixels and one more on each side
  // (the target still clips the composite exactly).
  if (target.hasClipping()) {
    painter_->setClipRect(transform.map(target.clipPath())
                              .boundingRect()
                              .translated(-deviceRect_.topLeft())
                              .toAlignedRect()
                              .adjusted(-1, -1, 1, 1));
  }
  painter_->setTransform(transform * QTransform::fromTranslate(-deviceRect_.x(), -deviceRect_.y()));
}

CompositingGroup::~CompositingGroup() { composite(); }

void CompositingGroup::composite() {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
  target_.save();
  target_.resetTransform();
  target_.drawImage(deviceRect_.topLeft(), image_);
  target_.restore();
}

}  // namespace voltaro
