/*
 * Paints the panel's rounded background and places its content for each frame of the show and hide
 * animation. setLook takes the frame's values, applies the opacity and passes on a changed reveal;
 * layoutContent then turns the unroll into a widget mask and the slide into an offset. A resize
 * repeats that layout with the last look.
 */
#include "panel/PanelChrome.h"

#include <QBitmap>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <cmath>

#include "glyphs/ContinuousCorners.h"
#include "panel/PanelContent.h"

namespace voltaro {

QPainterPath PanelChromeStyle::shape(const QRectF& rect) {
  return continuousRoundedRect(rect, kCornerRadius);
}

QColor PanelChromeStyle::fill(const QPalette& palette, bool isComposited) {
  QColor color = palette.color(QPalette::Window);
  color.setAlphaF(isComposited ? static_cast<float>(kFillAlpha) : 1.0F);
  return color;
}

void PanelChromeStyle::paint(QPainter& painter, const QRectF& rect, const QPalette& palette, bool isComposited) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(shape(rect), fill(palette, isComposited));
  // The edge lies inside the shape: inset by half its width.
  const double inset = kEdgeWidth / 2;
  QColor edge(Qt::white);
  edge.setAlphaF(static_cast<float>(kEdgeAlpha));
  const QPainterPath line =
      continuousRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset);
  painter.strokePath(line, QPen(edge, kEdgeWidth));
  painter.restore();
}

QRegion PanelChromeStyle::mask(const QSize& size) {
  QBitmap bitmap(size);
  bitmap.fill(Qt::color0);
  QPainter painter(&bitmap);
  // A bitmap holds only two values, so there is nothing for smoothed edges to blend into.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillPath(shape(QRectF(QPointF(0, 0), QSizeF(size))), Qt::color1);
  // Painting has to be finished before the bitmap is read.
  painter.end();
  return QRegion(bitmap);
}

PanelChrome::PanelChrome(QWidget* parent) : QWidget(parent) {}

void PanelChrome::setContent(PanelContent* content) {
  content_ = content;
  if (content_) {
    content_->setParent(this);
    // The content takes ownership of the effect, which setLook later looks up and casts back to
    // this type.
    content_->setGraphicsEffect(new QGraphicsOpacityEffect(content_));
    // Qt hides a widget when its parent changes, so it has to be shown again.
    content_->show();
  }
  layoutContent();
}

void PanelChrome::setLook(const PanelLook& look) {
  // Compared before look_ is overwritten, so that the content hears of a reveal only when it
  // changes and not on every frame.
  const bool revealChanged = look.isContentShown != look_.isContentShown || look.reducesMotion != look_.reducesMotion;
  look_ = look;
  if (content_) {
    auto* effect = static_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect());
    if (effect) {
      effect->setOpacity(look.contentOpacity);
      // A fully opaque content is drawn directly, without an off-screen pass.
      effect->setEnabled(look.contentOpacity < 1);
    }
    if (revealChanged) content_->setReveal({look.isContentShown, look.reducesMotion});
  }
  layoutContent();
  update();
}

void PanelChrome::resizeEvent(QResizeEvent*) { layoutContent(); }

void PanelChrome::layoutContent() {
  const int h = height();
  // At a height of 300 and an unroll of 0.5, 150 rows show: the upper half when hanging from the
  // top, otherwise the lower half.
  const int shown = static_cast<int>(std::ceil(h * std::min(1.0, look_.unroll)));
  if (look_.unroll >= 1) clearMask();
  else setMask(look_.hangsFromTop ? QRegion(0, 0, width(), shown) : QRegion(0, h - shown, width(), shown));
  if (!content_) return;
  const int slide = static_cast<int>(std::lround(look_.slideInPoints));
  // The content keeps the full height throughout, so unrolling clips it and never squeezes its
  // layout. A slide of 8 puts it at y = -8 when it hangs from the top, otherwise at 8.
  content_->setGeometry(0, look_.hangsFromTop ? -slide : slide, width(), h);
}

void PanelChrome::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PanelChromeStyle::paint(painter, QRectF(rect()), palette(), look_.isComposited);
}

}  // namespace voltaro
