#include "linux/tray/SniTrayItem.h"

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
#include <functional>
#include <limits>
#include <memory>

#include "testing/MemoryLogSink.h"
#include "linux/tray/LinuxTrayItem.h"
#include "linux/tray/XEmbedTrayItem.h"
#include "tray/StatusItemController.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakeHelperConnector.h"
#include "tests/support/FakeHelperService.h"
#include "tests/support/FakeProcessRunner.h"
#include "tests/support/FakeStatusPanel.h"
#include "tests/support/FakeSystemLowPowerState.h"
#include "tests/support/FakeTrayIconRenderer.h"
#include "tests/support/FakeTrayItem.h"

namespace voltaro {
namespace {

constexpr int kWaitMilliseconds = 10000;
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

bool waitFor(const std::function<bool()>& condition) {
  const QDeadlineTimer deadline(kWaitMilliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

}  // namespace

// A StatusNotifierWatcher that remembers who came and lists them as KDE's
// does ("<name>/StatusNotifierItem"); it can leave its first calls
// unanswered or refuse them.
class FakeWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

 public:
  QStringList registered;
  int calls = 0;
  int callsToIgnore = 0;  // these first calls never get an answer
  int callsToRefuse = 0;  // the next ones are answered with an error
  bool listsItems = true;  // false: accepts but leaves its list empty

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
};

// Records the signals a host listens for, by name.
class SignalLog : public QObject {
  Q_OBJECT

 public:
  QStringList names;

 public Q_SLOTS:
  void record(const QDBusMessage& message) { names.append(message.member()); }
};

namespace {

using testing::FakeStatusPanel;
using testing::FakeTrayIconRenderer;
using testing::ModelHarness;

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

    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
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
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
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
    item_ = std::make_unique<SniTrayItem>(QDBusConnection::connectToBus(address_, "item"), renderer_, h_.loop);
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
  ModelHarness h_;
  testing::FakeHelperService service_;
  testing::FakeHelperConnector connector_;
  testing::FakeSystemLowPowerState lowPowerSystem_;
  FakeProcessRunner runner_;
  std::unique_ptr<LowPowerMode> lowPower_;
  FakeTrayIconRenderer renderer_;
  FakeStatusPanel panel_;
  std::unique_ptr<SniTrayItem> item_;
  std::unique_ptr<StatusItemController> controller_;
};

TEST_F(SniTrayItemTest, RegistersAndAgainAfterTheWatcherRestarts) {
  SniTrayItem& item = makeItem();
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable(); }));
  EXPECT_EQ(watcher_.registered, QStringList{item.serviceName()});
  EXPECT_TRUE(item.serviceName().startsWith("org.kde.StatusNotifierItem-"));
  EXPECT_TRUE(host_->interface()->isServiceRegistered(item.serviceName()).value());

  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !item.isTrayAvailable(); }));
  watcher_.registered.clear();
  startWatcher();
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable(); }));
  EXPECT_EQ(watcher_.registered, QStringList{item.serviceName()});
  EXPECT_TRUE(logs_.sink().contains("TrayItem", LogLevel::info,
                                    "Registered the tray item as " + item.serviceName().toStdString()));
}

TEST_F(SniTrayItemTest, AWatcherThatLeavesTheCallUnansweredIsAskedAgain) {
  watcher_.callsToIgnore = 1;
  SniTrayItem& item = makeItem();
  ASSERT_TRUE(waitFor([&] { return watcher_.calls == 1; }));
  h_.loop.advance(SniTrayItem::kAnswerLimitSeconds - 0.1);
  EXPECT_FALSE(item.isWaitingToRetry());
  h_.loop.advance(0.1);
  EXPECT_TRUE(item.isWaitingToRetry());
  EXPECT_FALSE(item.isTrayAvailable());

  h_.loop.advance(SniTrayItem::kFirstRetrySeconds);
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable(); }));
  EXPECT_EQ(watcher_.calls, 2);
  EXPECT_EQ(watcher_.registered, QStringList{item.serviceName()});
  EXPECT_TRUE(logs_.sink().contains("TrayItem", LogLevel::error,
                                    "Couldn't register the tray item: the tray host didn't answer; trying again"));
}

TEST_F(SniTrayItemTest, ARefusingWatcherIsAskedAgainLessOftenAndLoggedOnce) {
  watcher_.callsToRefuse = 8;
  SniTrayItem& item = makeItem();
  const double waits[] = {1, 2, 4, 8, 16, 32, 60, 60};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(waitFor([&] { return watcher_.calls == i + 1 && item.isWaitingToRetry(); }));
    h_.loop.advance(waits[i] - 0.1);
    EXPECT_EQ(watcher_.calls, i + 1);
    h_.loop.advance(0.1);
  }
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable(); }));
  EXPECT_EQ(watcher_.calls, 9);
  EXPECT_FALSE(item.isWaitingToRetry());
  int refusals = 0;
  for (const LogRecord& record : logs_.sink().records()) {
    refusals += record.message == "Couldn't register the tray item: No tray host yet; trying again" ? 1 : 0;
  }
  EXPECT_EQ(refusals, 1);

  // A host that goes away is not asked again; the next one is asked at once.
  watcher_.callsToRefuse = 10;
  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !item.isTrayAvailable(); }));
  startWatcher();
  ASSERT_TRUE(waitFor([&] { return watcher_.calls == 10 && item.isWaitingToRetry(); }));
  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !item.isWaitingToRetry() && !item.isAskingWatcher(); }));
  h_.loop.advance(SniTrayItem::kLongestRetrySeconds);
  EXPECT_EQ(watcher_.calls, 10);
}

TEST_F(SniTrayItemTest, AnItemTheWatcherAcceptsButDoesNotListIsShownAndRegisteredAgain) {
  watcher_.listsItems = false;
  SniTrayItem& item = makeItem();
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable() && item.isWaitingToRetry(); }));
  h_.loop.advance(SniTrayItem::kFirstRetrySeconds);
  ASSERT_TRUE(waitFor([&] { return watcher_.calls == 2 && item.isWaitingToRetry(); }));
  watcher_.listsItems = true;
  h_.loop.advance(2 * SniTrayItem::kFirstRetrySeconds);
  ASSERT_TRUE(waitFor([&] { return !item.isWaitingToRetry() && !item.isAskingWatcher(); }));
  h_.loop.advance(SniTrayItem::kLongestRetrySeconds);
  EXPECT_EQ(watcher_.calls, 2);
  EXPECT_TRUE(item.isTrayAvailable());
  for (const LogRecord& record : logs_.sink().records()) EXPECT_FALSE(record.message.starts_with("Couldn't register"));
}

TEST_F(SniTrayItemTest, ExportsItsPropertiesAndSquarePixmaps) {
  makeItem();
  const QVariantMap properties = itemProperties();
  EXPECT_EQ(properties.value("Id").toString(), "voltaro");
  EXPECT_EQ(properties.value("Title").toString(), "Voltaro");
  EXPECT_EQ(properties.value("Category").toString(), "Hardware");
  EXPECT_EQ(properties.value("Status").toString(), "Active");
  EXPECT_EQ(properties.value("ItemIsMenu").toBool(), false);
  EXPECT_EQ(properties.value("Menu").value<QDBusObjectPath>().path(), kSniMenuPath);
  EXPECT_EQ(properties.value("XAyatanaLabel").toString(), "50%");
  EXPECT_EQ(properties.value("XAyatanaLabelGuide").toString(), "100%");

  const auto pixmaps = qdbus_cast<SniPixmapList>(properties.value("IconPixmap").value<QDBusArgument>());
  ASSERT_EQ(pixmaps.size(), static_cast<qsizetype>(kTrayIconSizesInPixels.size()));
  for (std::size_t i = 0; i < kTrayIconSizesInPixels.size(); ++i) {
    const SniPixmap& pixmap = pixmaps[static_cast<qsizetype>(i)];
    SCOPED_TRACE(pixmap.width);
    EXPECT_EQ(pixmap.width, kTrayIconSizesInPixels[i]);
    EXPECT_EQ(pixmap.height, pixmap.width);
    ASSERT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
    // Alpha, red, green, blue in that order, not premultiplied.
    EXPECT_EQ(pixmap.bytes.left(4), QByteArray::fromHex("80112233"));
    EXPECT_EQ(pixmap.bytes.right(4), QByteArray::fromHex("80112233"));
  }

  const auto toolTip = qdbus_cast<SniToolTip>(properties.value("ToolTip").value<QDBusArgument>());
  EXPECT_EQ(toolTip.title, "Voltaro");
  EXPECT_EQ(toolTip.description, "Studio: 50%, On battery");
}

TEST_F(SniTrayItemTest, IntrospectionGivesTheTypesHostsCheck) {
  makeItem();
  const QString item =
      itemCall(kSniItemPath, "org.freedesktop.DBus.Introspectable", "Introspect").arguments().value(0).toString();
  for (const char* expected :
       {R"x(<property name="IconPixmap" type="a(iiay)" access="read")x", R"x(<property name="ToolTip" type="(sa(iiay)ss)")x",
        R"x(<property name="Menu" type="o")x", R"x(<property name="XAyatanaLabel" type="s")x",
        R"x(<signal name="XAyatanaNewLabel">)x", R"x(<method name="ProvideXdgActivationToken">)x"}) {
    EXPECT_TRUE(item.contains(expected)) << expected;
  }
  const QString menu =
      itemCall(kSniMenuPath, "org.freedesktop.DBus.Introspectable", "Introspect").arguments().value(0).toString();
  for (const char* expected :
       {R"x(type="(ia{sv}av)" direction="out")x", R"x(<arg type="a(ia{sv})" direction="out")x",
        R"x(<arg name="events" type="a(isvu)" direction="in")x", R"x(<signal name="ItemsPropertiesUpdated">)x",
        R"x(<property name="Version" type="u")x"}) {
    EXPECT_TRUE(menu.contains(expected)) << expected;
  }
}

TEST_F(SniTrayItemTest, LabelIconAndToolTipFollowTheReading) {
  makeItem();
  for (const char* signal : {"NewIcon", "NewToolTip", "XAyatanaNewLabel"}) listen(signal);
  h_.setBattery(15, ChargeState::onBattery);
  ASSERT_TRUE(h_.powerChanges.fire());
  h_.loop.runUntilIdle();
  ASSERT_TRUE(waitFor([&] { return signals_.names.contains("XAyatanaNewLabel") && signals_.names.contains("NewIcon"); }));
  ASSERT_TRUE(waitFor([&] { return signals_.names.count("NewToolTip") >= 2; }));
  EXPECT_EQ(renderer_.rendered.back().tint, MenuBarTint::red);

  const QVariantMap properties = itemProperties();
  EXPECT_EQ(properties.value("XAyatanaLabel").toString(), "15%");
  EXPECT_EQ(qdbus_cast<SniToolTip>(properties.value("ToolTip").value<QDBusArgument>()).description,
            "Studio: 15%, On battery");

  // A new foreground colour draws the icon again.
  signals_.names.clear();
  renderer_.colour = Qt::white;
  renderer_.changeForeground();
  ASSERT_TRUE(waitFor([&] { return signals_.names.contains("NewIcon"); }));
  const auto pixmaps = qdbus_cast<SniPixmapList>(itemProperties().value("IconPixmap").value<QDBusArgument>());
  ASSERT_FALSE(pixmaps.isEmpty());
  EXPECT_EQ(pixmaps.first().bytes.left(4), QByteArray::fromHex("ffffffff"));
}

TEST_F(SniTrayItemTest, TheToolTipIsEmptyWhileThePanelIsOpenAndBackAfter) {
  makeItem();
  listen("NewToolTip");
  const auto toolTip = [&] { return qdbus_cast<SniToolTip>(itemProperties().value("ToolTip").value<QDBusArgument>()); };
  itemCall(kSniItemPath, kItemInterface, "Activate", {400, 4});
  ASSERT_TRUE(panel_.presented);
  ASSERT_TRUE(waitFor([&] { return signals_.names.count("NewToolTip") == 1; }));
  EXPECT_EQ(toolTip().title, "");
  EXPECT_EQ(toolTip().description, "");
  // Xfce's tray shows the item's title when the tooltip has none.
  EXPECT_EQ(itemProperties().value("Title").toString(), "");
  // A change while it is open goes unseen until the close.
  h_.setBattery(40, ChargeState::onBattery);
  ASSERT_TRUE(h_.powerChanges.fire());
  h_.loop.runUntilIdle();
  EXPECT_EQ(toolTip().description, "");
  panel_.onCancel();
  ASSERT_TRUE(waitFor([&] { return toolTip().title == "Voltaro"; }));
  EXPECT_EQ(toolTip().description, "Studio: 40%, On battery");
  EXPECT_EQ(itemProperties().value("Title").toString(), "Voltaro");
}

TEST_F(SniTrayItemTest, ActivateIsAClickAtThatPosition) {
  makeItem();
  itemCall(kSniItemPath, kItemInterface, "ProvideXdgActivationToken", {QString("token-1")});
  itemCall(kSniItemPath, kItemInterface, "Activate", {812, 4});
  ASSERT_EQ(panel_.requests.size(), 1u);
  EXPECT_EQ(panel_.requests.back().anchor, (ScreenPoint{812, 4}));
  EXPECT_TRUE(controller_->isFocused());
  EXPECT_EQ(item_->activationToken(), "token-1");

  // The other buttons click too: this one closes the panel.
  itemCall(kSniItemPath, kItemInterface, "ContextMenu", {812, 4});
  EXPECT_FALSE(panel_.presented);
  // A host without a position sends 0, 0.
  itemCall(kSniItemPath, kItemInterface, "SecondaryActivate", {0, 0});
  EXPECT_EQ(panel_.requests.back().anchor, std::nullopt);
}

TEST_F(SniTrayItemTest, MenuLayoutAndEvents) {
  makeItem();
  const QDBusMessage reply = itemCall(kSniMenuPath, kMenuInterface, "GetLayout", {0, -1, QStringList()});
  ASSERT_EQ(reply.arguments().size(), 2);
  const auto root = qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1).value<QDBusArgument>());
  EXPECT_EQ(root.id, 0);
  EXPECT_EQ(root.properties.value("children-display").toString(), "submenu");
  QStringList shown;
  for (const DBusMenuLayoutItem& child : root.children) {
    shown.append(child.properties.value("type").toString() == "separator" ? "---"
                                                                          : child.properties.value("label").toString());
  }
  EXPECT_EQ(shown, (QStringList{"Open Voltaro", QString::fromUtf8("Settings\u2026"), "---", "Quit Voltaro"}));

  // Any negative depth is the whole tree; the lowest one is not counted
  // down past the end of int (the sanitizer build traps on that).
  for (int depth : {-2, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(depth);
    const auto all = qdbus_cast<DBusMenuLayoutItem>(
        itemCall(kSniMenuPath, kMenuInterface, "GetLayout", {0, depth, QStringList()}).arguments().at(1)
            .value<QDBusArgument>());
    EXPECT_EQ(all.children.size(), root.children.size());
  }

  // Depth 0: the root alone; a property filter keeps only those asked for.
  const auto shallow = qdbus_cast<DBusMenuLayoutItem>(
      itemCall(kSniMenuPath, kMenuInterface, "GetLayout", {0, 0, QStringList{"label"}}).arguments().at(1)
          .value<QDBusArgument>());
  EXPECT_TRUE(shallow.children.isEmpty());
  EXPECT_TRUE(shallow.properties.isEmpty());

  const int settingsId = root.children.at(1).id;
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {settingsId, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  ASSERT_FALSE(panel_.requests.empty());
  EXPECT_EQ(panel_.requests.back(), (PanelRequest{std::nullopt, true}));
  EXPECT_TRUE(controller_->isFocused());

  // Hovering an entry is no click.
  const int quitId = root.children.at(3).id;
  int quits = 0;
  controller_->onQuit = [&] { ++quits; };
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {quitId, QString("hovered"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  EXPECT_EQ(quits, 0);
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {quitId, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  EXPECT_EQ(quits, 1);

  // "Open Voltaro" clicks the item: the panel was open and focused, so it closes.
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {root.children.at(0).id, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  EXPECT_FALSE(panel_.presented);
}

TEST_F(SniTrayItemTest, TheFallbackServesUntilAWatcherTakesTheItem) {
  stopWatcher();
  bool fallbackAlive = false;
  testing::FakeTrayItem* fallback = nullptr;
  struct Tracked : testing::FakeTrayItem {
    explicit Tracked(bool& alive) : alive_(alive) { alive_ = true; }
    ~Tracked() override { alive_ = false; }
    bool& alive_;
  };
  LinuxTrayItem tray(QDBusConnection::connectToBus(address_, "item"), renderer_, h_.loop,
                     [&]() -> std::unique_ptr<TrayItem> {
    auto made = std::make_unique<Tracked>(fallbackAlive);
    fallback = made.get();
    return made;
  });
  ASSERT_TRUE(tray.usesFallback());
  EXPECT_TRUE(tray.isTrayAvailable());
  EXPECT_FALSE(logs_.sink().contains("TrayItem", LogLevel::info, "No system tray yet; the item shows when one starts"));

  std::optional<ScreenPoint> clickedAt;
  tray.onClick = [&](std::optional<ScreenPoint> at) { clickedAt = at; };
  fallback->onClick(ScreenPoint{3, 4});
  EXPECT_EQ(clickedAt, (ScreenPoint{3, 4}));
  MenuBarImage image;
  image.title = "42%";
  tray.setImage(image);
  tray.setToolTip({"Desk Linux: 42%, Charging"});
  EXPECT_EQ(fallback->images.back().title, "42%");
  EXPECT_EQ(fallback->toolTips.back(), std::vector<std::string>{"Desk Linux: 42%, Charging"});

  startWatcher();
  ASSERT_TRUE(waitFor([&] { return !tray.usesFallback(); }));
  EXPECT_FALSE(fallbackAlive);
  EXPECT_TRUE(tray.isTrayAvailable());
  // The item the watcher took shows what was set while it waited.
  QDBusMessage get = QDBusMessage::createMethodCall(tray.statusNotifierItem().serviceName(), kSniItemPath,
                                                    "org.freedesktop.DBus.Properties", "Get");
  get << QString(kItemInterface) << QString("XAyatanaLabel");
  EXPECT_EQ(call(get).arguments().value(0).value<QDBusVariant>().variant().toString(), "42%");

  // A host restart does not bring the fallback back.
  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !tray.isTrayAvailable(); }));
  EXPECT_FALSE(tray.usesFallback());
}

TEST_F(SniTrayItemTest, WithNoTrayAtAllTheWaitIsLoggedOnce) {
  stopWatcher();
  LinuxTrayItem tray(QDBusConnection::connectToBus(address_, "item"), renderer_, h_.loop, {});
  EXPECT_FALSE(tray.isTrayAvailable());
  EXPECT_FALSE(tray.usesFallback());
  const auto waits = [&] {
    int count = 0;
    for (const LogRecord& record : logs_.sink().records()) {
      count += record.message == "No system tray yet; the item shows when one starts" ? 1 : 0;
    }
    return count;
  };
  EXPECT_EQ(waits(), 1);
  startWatcher();
  ASSERT_TRUE(waitFor([&] { return tray.isTrayAvailable(); }));
  EXPECT_EQ(waits(), 1);
}

TEST_F(SniTrayItemTest, XEmbedItemShowsTheImageToolTipAndMenu) {
  XEmbedTrayItem item(renderer_);
  std::vector<std::string> events;
  item.onClick = [&](std::optional<ScreenPoint> at) { events.push_back(at ? "click at" : "click"); };
  item.onSettingsRequested = [&] { events.push_back("settings"); };
  item.onQuitRequested = [&] { events.push_back("quit"); };

  MenuBarImage image;
  image.title = "50%";
  item.setImage(image);
  QList<int> sizes;
  for (const QSize& size : item.icon().icon().availableSizes()) {
    EXPECT_EQ(size.width(), size.height());
    sizes.append(size.width());
  }
  EXPECT_EQ(sizes, (QList<int>{16, 22, 24, 32, 48, 64}));
  item.setToolTip({"Phone: 40%, On battery", "Desk Linux: 50%, Charging"});
  EXPECT_EQ(item.icon().toolTip(), "Voltaro\nPhone: 40%, On battery\nDesk Linux: 50%, Charging");

  QStringList entries;
  for (QAction* action : item.icon().contextMenu()->actions()) entries.append(action->isSeparator() ? "---" : action->text());
  EXPECT_EQ(entries, (QStringList{"Open Voltaro", QString::fromUtf8("Settings\u2026"), "---", "Quit Voltaro"}));
  item.icon().contextMenu()->actions().at(1)->trigger();
  item.icon().contextMenu()->actions().at(3)->trigger();

  // Offscreen the icon has no geometry: a click without a position. The
  // right button only opens the menu.
  Q_EMIT item.icon().activated(QSystemTrayIcon::Trigger);
  Q_EMIT item.icon().activated(QSystemTrayIcon::Context);
  EXPECT_EQ(events, (std::vector<std::string>{"settings", "quit", "click"}));

  // A new foreground colour draws it again.
  const std::size_t drawn = renderer_.rendered.size();
  renderer_.changeForeground();
  EXPECT_EQ(renderer_.rendered.size(), drawn + 1);
}

// Qt's messages while it lives, instead of on standard error.
class QtMessageCapture {
 public:
  QtMessageCapture() {
    messages_ = &captured;
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages_->append(text); });
  }
  ~QtMessageCapture() {
    qInstallMessageHandler(previous_);
    messages_ = nullptr;
  }
  QtMessageCapture(const QtMessageCapture&) = delete;
  QtMessageCapture& operator=(const QtMessageCapture&) = delete;

  QStringList captured;

 private:
  static inline QStringList* messages_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

TEST_F(SniTrayItemTest, XEmbedItemShowsWithItsFirstPictureWithoutAWarning) {
  QtMessageCapture messages;
  {
    XEmbedTrayItem item(renderer_);
    EXPECT_FALSE(item.icon().isVisible());
    item.setToolTip({"50%"});
    item.setImage(MenuBarImage{});
    EXPECT_TRUE(item.icon().isVisible());
    EXPECT_FALSE(item.icon().icon().isNull());
    renderer_.changeForeground();
    EXPECT_TRUE(item.icon().isVisible());
  }
  // Offscreen, Qt's X11 tray also notes that this platform has no tray
  // window; only the tray icon's own complaints are the item's doing.
  EXPECT_EQ(messages.captured.filter("QSystemTrayIcon"), QStringList()) << messages.captured.join('\n').toStdString();
}

}  // namespace
}  // namespace voltaro

#include "SniTrayItemTest.moc"
