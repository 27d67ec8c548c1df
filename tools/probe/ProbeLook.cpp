#include "tools/probe/ProbeLook.h"

#include <QGuiApplication>
#include <cstdio>

#include "glyphs/DesktopPalette.h"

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
