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
  // A dark desktop's link colour is light enough to read on its windows;
  // Qt's default pure blue is not.
  for (auto role : {QPalette::Link, QPalette::LinkVisited}) {
    palette.setColor(role, dark ? QColor(64, 156, 255) : QColor(0, 102, 204));
  }
  return palette;
}

}  // namespace voltaro::probe
