#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QWidget>

#include "panel/PanelPresenter.h"

namespace voltaro {

class PanelContent;

// The panel's shape: a rounded rectangle filled with the palette's window
// colour (a little translucent when a compositor blends it, opaque when
// not) and edged with a thin light line. No blur, no shadow.
struct PanelChromeStyle {
  static constexpr double kCornerRadius = 20;
  static constexpr double kFillAlpha = 0.92;
  static constexpr double kEdgeWidth = 0.5;
  static constexpr double kEdgeAlpha = 0.12;

  static QPainterPath shape(const QRectF& rect);
  static QColor fill(const QPalette& palette, bool isComposited);
  static void paint(QPainter& painter, const QRectF& rect, const QPalette& palette, bool isComposited);
  // The shape as a one-bit region, for windows nobody composites.
  static QRegion mask(const QSize& size);
};

// The widget that draws the chrome and holds the content, laid out for one
// frame's look: the unroll clips it from the edge it hangs from, the slide
// moves the content towards the bar, the content fades.
class PanelChrome final : public QWidget {
 public:
  explicit PanelChrome(QWidget* parent = nullptr);

  void setContent(PanelContent* content);  // non-owned; null to clear
  void setLook(const PanelLook& look);
  const PanelLook& look() const { return look_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutContent();

  PanelContent* content_ = nullptr;  // non-owned
  PanelLook look_;
};

}  // namespace voltaro
