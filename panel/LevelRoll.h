#pragma once

#include <QColor>
#include <QFont>
#include <string>

#include "base/Time.h"
#include "panel/PanelMotion.h"

class QPainter;

namespace voltaro {

// A level that rolls to a new value: the old text moves out, the new one in.
class LevelRoll {
 public:
  void set(const std::string& text, AbsoluteTime now, bool animated);
  const std::string& text() const { return text_; }
  bool isMoving(AbsoluteTime now) const { return roll_.isMoving(now); }
  // Draws right-aligned to `right`, vertically centred on `centerY`.
  void paint(QPainter& painter, const QFont& font, const QColor& color, double right, double centerY,
             AbsoluteTime now) const;
  double width(const QFont& font) const;

 private:
  std::string text_;
  std::string previous_;
  AnimatedValue roll_{1};
};

}  // namespace voltaro
