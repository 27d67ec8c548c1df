#include "tools/probe/ProbeLook.h"

#include <QGuiApplication>
#include <cstdio>

namespace voltaro::probe {
namespace {

QtMessageHandler otherHandler = nullptr;

// The offscreen platform has no window system to raise a window or to take
// its size hints, and says so each time; that says nothing about the picture.
void dropOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support "))) return;
  if (otherHandler) {
    otherHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

void preferOffscreenPlatform() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  otherHandler = qInstallMessageHandler(dropOffscreenNotes);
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
