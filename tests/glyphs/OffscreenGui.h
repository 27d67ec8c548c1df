#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

namespace voltaro::testing {

// Creates the process's QGuiApplication on the "offscreen" platform once, for
// tests that lay out text; no display is needed.
void ensureOffscreenGui();

// A transparent image of `size` points at `scale` device pixels per point.
QImage transparentImage(const QSizeF& size, double scale);
// The colour at a point given in points.
QColor pixelAt(const QImage& image, double x, double y);

}  // namespace voltaro::testing
