#pragma once

#include <vector>

#include "tray/StatusPanel.h"

namespace voltaro {

// One screen in logical pixels with its device-pixel ratio. Its top-left
// corner is the same in both units; the rest scales from that corner.
struct DisplayScreen {
  ScreenRect geometry;
  ScreenRect available;  // what the desktop's bars leave free
  double devicePixelRatio = 1;
  bool operator==(const DisplayScreen&) const = default;
};

// The logical point for a click position a tray host sent. Some hosts give
// device pixels on scaled screens, others logical ones: the point is taken as
// logical when it lands in a bar's area (a screen's part outside its free
// area); else, when it lands on a screen read as device pixels, it is that
// screen's corner plus the rest divided by the screen's ratio; else it is
// passed on as it came.
ScreenPoint logicalClickPoint(ScreenPoint sent, const std::vector<DisplayScreen>& screens);

}  // namespace voltaro
