#pragma once

#include "panel/PanelContentModel.h"
#include "panel/RevealView.h"

namespace voltaro {

// The time-left section: this computer's estimate (a spinner while it is
// calculated) and, unfolded by a click on the header, the other devices' times.
class TimeLeftView final : public RevealView {
 public:
  TimeLeftView(const PanelStyle& style, MainLoop& loop, SymbolSet& symbols, bool reduceMotion,
               PanelContentModel& model);

  void setContent(const TimeLeftContent& section);
  bool isMoving() const override;
  bool settle() override;
  QSize sizeHint() const override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintContent(QPainter& painter) override;

 private:
  double headerHeight() const;
  double otherHeight() const;
  void paintSpinner(QPainter& painter, QPointF center, double radius) const;
  void paintOther(QPainter& painter, const OtherDeviceTimeContent& other, const QRectF& r);
  // The rows drawn below the header: the shown ones, or those fading out.
  const std::vector<OtherDeviceTimeContent>& drawnOthers() const;

  PanelContentModel& model_;
  TimeLeftContent section_;
  bool hasContent_ = false;
  AnimatedValue chevron_{0};
  AnimatedValue fade_{1};
  std::vector<OtherDeviceTimeContent> leaving_;  // folded away, still fading out
};

}  // namespace voltaro
