#include "tools/probe/ProbeLook.h"

#include <QGuiApplication>

#include "glyphs/DesktopPalette.h"

namespace voltaro::probe {

void preferOffscreenPlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QPalette probePalette(bool dark) {
  // Dark: the palette the application lays over a light theme when the
  // desktop prefers dark, so pictures show what users get.
  if (dark) return darkPalette();
  QPalette palette = QGuiApplication::palette();
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) palette.setColor(role, QColor(236, 236, 236));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, Qt::black);
  palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
  for (auto role : {QPalette::Link, QPalette::LinkVisited}) palette.setColor(role, QColor(0, 102, 204));
  return palette;
}

}  // namespace voltaro::probe
