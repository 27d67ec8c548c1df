// The second baseline of the idle measurement: the least a Qt Widgets tray
// program costs, a QApplication with one QSystemTrayIcon, waiting for SIGTERM.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  const int fd = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  QApplication application(argc, argv);
  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::darkGray);
  QMenu menu;
  menu.addAction(QStringLiteral("Quit"), &application, &QApplication::quit);
  QSystemTrayIcon tray{QIcon(pixmap)};
  tray.setContextMenu(&menu);
  tray.show();
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &application, [] { QApplication::quit(); });
  return application.exec();
}
