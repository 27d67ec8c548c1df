#pragma once

#include <QColor>
#include <QRectF>
#include <functional>
#include <optional>

#include "base/MainLoop.h"
#include "glyphs/BatteryIcon.h"
#include "glyphs/BatteryIconAnimator.h"
#include "glyphs/ReduceMotion.h"

class QPainter;

namespace voltaro {

// A row's battery glyph with its fill animator and the charge pulse.
class GlyphSlot {
 public:
  GlyphSlot(MainLoop& loop, const ReduceMotionSetting& reduceMotion) : loop_(loop), animator_(loop, reduceMotion) {}

  void show(const BatteryIcon& icon);
  void setRedraw(std::function<void()> redraw) { animator_.onRedraw = std::move(redraw); }
  // On a change into on power after the first display, unless motion is reduced.
  void setOnPower(bool onPower, bool reduceMotion);
  int pulses() const { return pulses_; }
  bool isMoving() const;
  void paint(QPainter& painter, const QRectF& frame, const GlyphAppearance& look, double reveal,
             std::optional<QColor> tint) const;

 private:
  MainLoop& loop_;
  BatteryIconAnimator animator_;
  BatteryIcon icon_;
  bool known_ = false;
  bool onPower_ = false;
  int pulses_ = 0;
  std::optional<AbsoluteTime> pulseStart_;
};

}  // namespace voltaro
