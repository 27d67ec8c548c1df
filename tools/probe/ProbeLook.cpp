#include "tools/probe/ProbeLook.h"

#include <QGuiApplication>

namespace voltaro::probe {

void preferOffscreenPlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

QPalette probePalette(bool dark) {
  QPalette palette = QGuiApplication::palette();
  const QColor window = dark ? QColor(50, 50, 52) : QColor(236, 236, 236);
  const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) palette.setColor(role, window);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) palette.setColor(role, text);
  palette.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128));
  return palette;
}

}  // namespace voltaro::probe
