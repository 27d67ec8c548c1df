#pragma once

// The tray item's tests on a private session bus: a fake watcher, a signal
// log and the fixture that puts the item and its controller on that bus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>

#include "linux/tray/SniTrayItem.h"
#include "testing/MemoryLogSink.h"
#include "tray/StatusItemController.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakeHelperConnector.h"
#include "tests/support/FakeHelperService.h"
#include "tests/support/FakeProcessRunner.h"
#include "tests/support/FakeStatusPanel.h"
#include "tests/support/FakeSystemLowPowerState.h"
#include "tests/support/FakeTrayIconRenderer.h"
#include "tests/support/PrivateSessionBus.h"

namespace voltaro {

inline constexpr int kWaitMilliseconds = 10000;
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Runs the Qt events until `condition` holds; false after kWaitMilliseconds.
inline bool waitFor(const std::function<bool()>& condition) {
  const QDeadlineTimer deadline(kWaitMilliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

// A StatusNotifierWatcher that remembers who came and lists them as KDE's
// does ("<name>/StatusNotifierItem"); it can leave its first calls
// unanswered or refuse them.
class FakeWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)

 public:
  QStringList registered;
  int calls = 0;
  int callsToIgnore = 0;  // these first calls never get an answer
  int callsToRefuse = 0;  // the next ones are answered with an error
  bool listsItems = true;  // false: accepts but leaves its list empty
  bool hasHost = true;     // IsStatusNotifierHostRegistered

  bool isHostRegistered() const { return hasHost; }
  // A host comes or goes, told as KDE's watcher tells it.
  void setHost(bool present) {
    hasHost = present;
    if (present) {
      Q_EMIT StatusNotifierHostRegistered();
    } else {
      Q_EMIT StatusNotifierHostUnregistered();
    }
  }

  QStringList registeredItems() const {
    QStringList items;
    if (!listsItems) return items;
    for (const QString& service : registered) {
      if (!items.contains(service + "/StatusNotifierItem")) items.append(service + "/StatusNotifierItem");
    }
    return items;
  }

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) {
    ++calls;
    if (calls <= callsToIgnore) {
      setDelayedReply(true);
      return;
    }
    if (calls <= callsToIgnore + callsToRefuse) {
      sendErrorReply(QDBusError::Failed, "No tray host yet");
      return;
    }
    registered.append(service);
  }

 Q_SIGNALS:
  void StatusNotifierHostRegistered();
  void StatusNotifierHostUnregistered();
};

// Records the signals a host listens for, by name.
class SignalLog : public QObject {
  Q_OBJECT

 public:
  QStringList names;

 public Q_SLOTS:
  void record(const QDBusMessage& message) { names.append(message.member()); }
};


// A private session bus with a fake watcher on its own connection, the item
// on another and the test as the tray host on a third. Every call goes out
// asynchronously: the item answers on this thread's event loop.
class SniTrayItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "linux_tray_tests";
    static char* argv[] = {name, nullptr};
    // QSystemTrayIcon needs widgets; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
    registerTrayDBusTypes();

    daemon_.start("dbus-daemon", {kPrivateSessionBusArgument, "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(kWaitMilliseconds));
    ASSERT_TRUE(daemon_.waitForReadyRead(kWaitMilliseconds));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    host_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, "host"));
    ASSERT_TRUE(host_->isConnected());
    startWatcher();
  }

  void TearDown() override {
    controller_.reset();
    item_.reset();
    stopWatcher();
    host_.reset();
    QDBusConnection::disconnectFromBus("host");
    QDBusConnection::disconnectFromBus("item");
    daemon_.terminate();
    if (!daemon_.waitForFinished(kWaitMilliseconds)) daemon_.kill();
  }

  void startWatcher() {
    watcherName_ = QString("watcher-%1").arg(++watcherStarts_);
    watcherBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, watcherName_));
    ASSERT_TRUE(watcherBus_->registerObject(kStatusNotifierWatcherPath, &watcher_,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                                          QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(watcherBus_->registerService(kStatusNotifierWatcherService));
  }

  // The watcher's process ends: its connection goes and its name with it.
  void stopWatcher() {
    if (!watcherBus_) return;
    watcherBus_.reset();
    QDBusConnection::disconnectFromBus(watcherName_);
  }

  // The item with the status item controller over a model at 50%, on battery.
  SniTrayItem& makeItem() {
    runner_.answerOutput("/tool", "lowpowermode 0\n");
    lowPower_ = std::make_unique<LowPowerMode>(
        LowPowerMode::Dependencies{h_.defaults, service_, connector_, lowPowerSystem_, runner_, "/tool"});
    h_.setBattery(50, ChargeState::onBattery);
    h_.started();
    item_ = std::make_unique<SniTrayItem>(QDBusConnection::connectToBus(address_, "item"), renderer_, h_.loop,
                                          SniTrayItem::Options{iconFolder_, [this](unsigned) { return hostProgram_; }});
    controller_ = std::make_unique<StatusItemController>(
        StatusItemDependencies{h_.loop, h_.defaults, *h_.model, *lowPower_, *item_, panel_});
    return *item_;
  }

  // Sends `call` and waits for the answer while the item's events run.
  QDBusMessage call(QDBusMessage message) {
    QDBusPendingCall pending = host_->asyncCall(message, kWaitMilliseconds);
    EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
    const QDBusMessage reply = pending.reply();
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    return reply;
  }
  QDBusMessage itemCall(const char* path, const char* interface, const char* method, const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(item_->serviceName(), path, interface, method);
    message.setArguments(args);
    return call(message);
  }
  QVariantMap itemProperties() {
    const QDBusMessage reply =
        itemCall(kSniItemPath, "org.freedesktop.DBus.Properties", "GetAll", {QString(kItemInterface)});
    if (reply.arguments().isEmpty()) return {};
    return qdbus_cast<QVariantMap>(reply.arguments().first());
  }
  void listen(const char* signal) {
    ASSERT_TRUE(host_->connect(item_->serviceName(), kSniItemPath, kItemInterface, signal, &signals_,
                               SLOT(record(QDBusMessage))));
    // The bus handles a connection's messages in order: once this call is
    // answered, the match rule is in place and no signal slips past it.
    ASSERT_TRUE(host_->interface()->serviceOwner(item_->serviceName()).isValid());
  }

  std::unique_ptr<QApplication> app_;
  QProcess daemon_;
  QString address_;
  std::unique_ptr<QDBusConnection> host_;
  FakeWatcher watcher_;
  std::unique_ptr<QDBusConnection> watcherBus_;
  QString watcherName_;
  int watcherStarts_ = 0;
  SignalLog signals_;

  ScopedLogCapture logs_;
  testing::ModelHarness h_;
  testing::FakeHelperService service_;
  testing::FakeHelperConnector connector_;
  testing::FakeSystemLowPowerState lowPowerSystem_;
  FakeProcessRunner runner_;
  std::unique_ptr<LowPowerMode> lowPower_;
  testing::FakeTrayIconRenderer renderer_;
  testing::FakeStatusPanel panel_;
  // The named icons' folder makeItem gives the item; none: pixmaps only.
  std::optional<std::filesystem::path> iconFolder_;
  // The program the watcher's owner is taken to run; none: unknown.
  std::optional<std::string> hostProgram_;
  std::unique_ptr<SniTrayItem> item_;
  std::unique_ptr<StatusItemController> controller_;
};

}  // namespace voltaro
