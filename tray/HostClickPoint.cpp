/*
 * Converts a tray host's click to logical pixels; bar areas of every screen are tried before any
 * scaled rectangle.
 */
#include "tray/HostClickPoint.h"

namespace voltaro {

ScreenPoint logicalClickPoint(ScreenPoint sent, const std::vector<DisplayScreen>& screens) {
  for (const DisplayScreen& screen : screens) {
    if (screen.geometry.contains(sent) && !screen.available.contains(sent)) return sent;
  }
  for (const DisplayScreen& screen : screens) {
    const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1;
    const ScreenRect& g = screen.geometry;
    const ScreenRect inDevicePixels{g.x, g.y, g.width * ratio, g.height * ratio};
    // Corner 1920, ratio 2, sent x 2920: 1920 + 1000 / 2 = 2420.
    if (inDevicePixels.contains(sent)) return {g.x + (sent.x - g.x) / ratio, g.y + (sent.y - g.y) / ratio};
  }
  return sent;
}

}  // namespace voltaro
