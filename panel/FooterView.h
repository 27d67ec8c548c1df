#pragma once

#include <QRectF>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "panel/PanelContentModel.h"
#include "panel/RevealView.h"

namespace voltaro {

// The footer: the Bluetooth warning, Low Power Mode and its approval row,
// Settings and Quit. One widget with its own hit areas.
class FooterView final : public RevealView {
 public:
  FooterView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion, PanelContentModel& model);

  void setContent(const FooterContent& footer);
  bool isMoving() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override { layoutParts(); }
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override { setHovered(-1); }
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintContent(QPainter& painter) override;

 private:
  struct Button {
    QRectF rect;
    AnimatedValue hover{0};
    AnimatedValue press{0};
    AnimatedValue lit{0};
  };

  QColor hoverColor(PanelButtonContent::Hover hover) const;
  bool enabled(int index) const;
  void paintButton(QPainter& painter, std::size_t index, const PanelButtonContent& content);
  void layoutParts();
  // 0–2: the buttons; 3: the Bluetooth link; 4: the approval link; -1: none.
  int hit(QPointF p) const;
  void setHovered(int index);

  PanelContentModel& model_;
  FooterContent footer_;
  bool hasContent_ = false;
  std::vector<Button> buttons_{3};
  std::array<std::optional<QRectF>, 2> links_;
  QRectF bluetoothArea_;
  QRectF approvalArea_;
  double height_ = 0;
  int hovered_ = -1;
  int pressed_ = -1;
};

}  // namespace voltaro
