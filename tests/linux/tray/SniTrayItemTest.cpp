/*
 * Runs the Linux tray item against a fake watcher over D-Bus: registration and retries, exported
 * properties, menu calls, and the hand-over between the StatusNotifier item and its XEmbed
 * fallback. Two kinds of waiting drive the tests. waitFor lets real bus traffic arrive, while
 * h_.loop.advance moves the clock behind retries and delays, so a test first waits for the bus
 * state it needs and then advances. A new reading takes setBattery, powerChanges.fire and
 * runUntilIdle, in that order, before its signals can be awaited. The last tests need no watcher:
 * they use the XEmbed icon directly and give colorAround painted images.
 */
#include "linux/tray/SniTrayItem.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <limits>

#include "linux/tray/LinuxTrayItem.h"
#include "linux/tray/XEmbedTrayItem.h"
#include "tests/linux/tray/SniBusFixture.h"
#include "tests/support/FakeTrayItem.h"

namespace voltaro {
namespace {

TEST_F(SniTrayItemTest, RegistersAndAgainAfterTheWatcherRestarts) {
  SniTrayItem& item = makeItem();
  // The watcher's answer comes back over the bus, so availability has to be awaited; right after
  // makeItem the call may still be on its way.
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable(); }));
  EXPECT_EQ(watcher_.registered, QStringList{item.serviceName()});
  EXPECT_TRUE(item.serviceName().startsWith("org.kde.StatusNotifierItem-"));
  EXPECT_TRUE(host_->interface()->isServiceRegistered(item.serviceName()).value());

  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !item.isTrayAvailable(); }));
  // Emptied so that the check after the restart sees only what the new watcher was told. The item
  // must register under the same service name as before.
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
  // The call has to reach the watcher before the clock moves, so that the answer limit is what
  // runs out below and not some earlier step.
  ASSERT_TRUE(waitFor([&] { return watcher_.calls == 1; }));
  // Stops 0.1 s short of the limit, where the item must still be waiting for its answer; the next
  // 0.1 s reaches the limit and turns the silence into a retry.
  h_.loop.advance(SniTrayItem::kAnswerLimitSeconds - 0.1);
  EXPECT_FALSE(item.isWaitingToRetry());
  h_.loop.advance(0.1);
  EXPECT_TRUE(item.isWaitingToRetry());
  EXPECT_FALSE(item.isTrayAvailable());

  // Only the first call was to be ignored, so the retry gets its answer and the total is two
  // calls.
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
  // The wait doubles from 1 to 32 seconds. The next doubling would give 64, but it stays at 60,
  // and the second 60 shows that it doesn't grow any further.
  const double waits[] = {1, 2, 4, 8, 16, 32, 60, 60};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // Both conditions matter: the count rises when the call arrives, but the retry wait begins
    // only once the refusal is back at the item. Advancing between the two would move the clock
    // with no retry set.
    ASSERT_TRUE(waitFor([&] { return watcher_.calls == i + 1 && item.isWaitingToRetry(); }));
    // Shows that a retry comes neither early nor late. In round i = 3 the wait is 8: after 7.9 s
    // there are still 4 calls, and the last 0.1 s sends the fifth.
    h_.loop.advance(waits[i] - 0.1);
    EXPECT_EQ(watcher_.calls, i + 1);
    h_.loop.advance(0.1);
  }
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable(); }));
  // Eight refused calls and the ninth, which was accepted.
  EXPECT_EQ(watcher_.calls, 9);
  EXPECT_FALSE(item.isWaitingToRetry());
  // Counted rather than looked up with contains(), which would also pass if each of the eight
  // refusals had been logged.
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
  // The new host's first call is the tenth in all. It is refused, so a retry is pending when the
  // watcher stops below.
  ASSERT_TRUE(waitFor([&] { return watcher_.calls == 10 && item.isWaitingToRetry(); }));
  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !item.isWaitingToRetry() && !item.isAskingWatcher(); }));
  // As long as any retry may wait. A timer that outlived the watcher would fire in this time and
  // make an eleventh call.
  h_.loop.advance(SniTrayItem::kLongestRetrySeconds);
  EXPECT_EQ(watcher_.calls, 10);
}

TEST_F(SniTrayItemTest, AnItemTheWatcherAcceptsButDoesNotListIsShownAndRegisteredAgain) {
  watcher_.listsItems = false;
  SniTrayItem& item = makeItem();
  // Available and waiting to retry at once: the watcher's acceptance is enough to count as shown,
  // while its missing list entry still calls for another registration.
  ASSERT_TRUE(waitFor([&] { return item.isTrayAvailable() && item.isWaitingToRetry(); }));
  h_.loop.advance(SniTrayItem::kFirstRetrySeconds);
  ASSERT_TRUE(waitFor([&] { return watcher_.calls == 2 && item.isWaitingToRetry(); }));
  watcher_.listsItems = true;
  // The second wait is twice the first. The watcher lists the item by now, so the item stops
  // retrying without registering a third time.
  h_.loop.advance(2 * SniTrayItem::kFirstRetrySeconds);
  ASSERT_TRUE(waitFor([&] { return !item.isWaitingToRetry() && !item.isAskingWatcher(); }));
  h_.loop.advance(SniTrayItem::kLongestRetrySeconds);
  EXPECT_EQ(watcher_.calls, 2);
  EXPECT_TRUE(item.isTrayAvailable());
  // An accepted but unlisted item is no failure, so the retries must not leave the error line that
  // a refusal does.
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

  // Structures inside a variant arrive as a QDBusArgument still to be unpacked; qdbus_cast reads
  // them into the C++ type, and toString or value alone would not.
  const auto pixmaps = qdbus_cast<SniPixmapList>(properties.value("IconPixmap").value<QDBusArgument>());
  ASSERT_EQ(pixmaps.size(), static_cast<qsizetype>(kTrayIconSizesInPixels.size()));
  for (std::size_t i = 0; i < kTrayIconSizesInPixels.size(); ++i) {
    const SniPixmap& pixmap = pixmaps[static_cast<qsizetype>(i)];
    SCOPED_TRACE(pixmap.width);
    EXPECT_EQ(pixmap.width, kTrayIconSizesInPixels[i]);
    EXPECT_EQ(pixmap.height, pixmap.width);
    // Four bytes a pixel with no padding between rows: a picture 22 pixels wide has 22 * 22 * 4 =
    // 1936 bytes. It is an ASSERT because the checks below read from both ends.
    ASSERT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
    // Alpha, red, green, blue in that order, not premultiplied.
    EXPECT_EQ(pixmap.bytes.left(4), QByteArray::fromHex("80112233"));
    // The last pixel too, so the colour reaches the end of the data. Premultiplied by the alpha
    // 0x80, the red 0x11 would have come out at about 0x09.
    EXPECT_EQ(pixmap.bytes.right(4), QByteArray::fromHex("80112233"));
  }

  // The app's name is the tooltip's title and the device line its description, so a host can set
  // them apart.
  const auto toolTip = qdbus_cast<SniToolTip>(properties.value("ToolTip").value<QDBusArgument>());
  EXPECT_EQ(toolTip.title, "Voltaro");
  EXPECT_EQ(toolTip.description, "Studio: 50%, On battery");
}

TEST_F(SniTrayItemTest, IntrospectionGivesTheTypesHostsCheck) {
  makeItem();
  const QString item =
      itemCall(kSniItemPath, "org.freedesktop.DBus.Introspectable", "Introspect").arguments().value(0).toString();
  // The texts are compared letter by letter, including the order of attributes. The x in the raw
  // strings is needed: the tooltip's type ends in a bracket and a quote, which would close a plain
  // raw string too early.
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
  // Listening starts before the reading changes; a signal sent earlier would not be recorded.
  for (const char* signal : {"NewIcon", "NewToolTip", "XAyatanaNewLabel"}) listen(signal);
  h_.setBattery(15, ChargeState::onBattery);
  ASSERT_TRUE(h_.powerChanges.fire());
  h_.loop.runUntilIdle();
  // Waits for each name by itself, so the test doesn't depend on the order in which the signals
  // are sent.
  ASSERT_TRUE(waitFor([&] { return signals_.names.contains("XAyatanaNewLabel") && signals_.names.contains("NewIcon"); }));
  ASSERT_TRUE(waitFor([&] { return signals_.names.contains("NewToolTip"); }));
  // 15% on battery is low enough for the red tint, which shows that the reading reaches the
  // picture and not only the texts.
  EXPECT_EQ(renderer_.rendered.back().tint, MenuBarTint::red);

  const QVariantMap properties = itemProperties();
  EXPECT_EQ(properties.value("XAyatanaLabel").toString(), "15%");
  EXPECT_EQ(qdbus_cast<SniToolTip>(properties.value("ToolTip").value<QDBusArgument>()).description,
            "Studio: 15%, On battery");

  // A new foreground colour draws the icon again.
  signals_.names.clear();
  // The colour changes before the redraw is prompted. With the old colour the pixels would be the
  // same, and the item sends no NewIcon for an unchanged picture.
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
  // Asks the item over the bus at each call, so every check sees the current tooltip and not an
  // earlier copy.
  const auto toolTip = [&] { return qdbus_cast<SniToolTip>(itemProperties().value("ToolTip").value<QDBusArgument>()); };
  itemCall(kSniItemPath, kItemInterface, "Activate", {400, 4});
  ASSERT_TRUE(panel_.presented);
  // Opening the panel has to announce the emptied tooltip, or a host that keeps its own copy would
  // go on showing the old text.
  ASSERT_TRUE(waitFor([&] { return signals_.names.count("NewToolTip") == 1; }));
  EXPECT_EQ(toolTip().title, "");
  EXPECT_EQ(toolTip().description, "");
  // Xfce's tray shows the item's title when the tooltip has none.
  EXPECT_EQ(itemProperties().value("Title").toString(), "");
  // A change while it is open goes unseen until the close.
  h_.setBattery(40, ChargeState::onBattery);
  // The new reading arrives with the panel still open. It must not bring the tooltip back, but it
  // must not be lost either: after the close the text says 40%, not the level from before.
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
  // The token comes in a call of its own ahead of the click, so the item has to keep it until the
  // panel asks for focus.
  itemCall(kSniItemPath, kItemInterface, "ProvideXdgActivationToken", {QString("token-1")});
  itemCall(kSniItemPath, kItemInterface, "Activate", {812, 4});
  ASSERT_EQ(panel_.requests.size(), 1u);
  EXPECT_EQ(panel_.requests.back().anchor, (ScreenPoint{812, 4}));
  EXPECT_TRUE(controller_->isFocused());
  EXPECT_EQ(item_->activationToken(), "token-1");

  // The other buttons click too: this one closes the panel.
  itemCall(kSniItemPath, kItemInterface, "ContextMenu", {812, 4});
  // The panel was open and focused after Activate, so one more click closes it, whichever button
  // it came from.
  EXPECT_FALSE(panel_.presented);
  // A host without a position sends 0, 0.
  itemCall(kSniItemPath, kItemInterface, "SecondaryActivate", {0, 0});
  // 0, 0 must become no position at all; taken as a real point, it would anchor the panel to the
  // screen's corner.
  EXPECT_EQ(panel_.requests.back().anchor, std::nullopt);
}

TEST_F(SniTrayItemTest, MenuLayoutAndEvents) {
  makeItem();
  // Asks for the tree below the root, id 0, at full depth and with an empty filter, which means
  // all properties.
  const QDBusMessage reply = itemCall(kSniMenuPath, kMenuInterface, "GetLayout", {0, -1, QStringList()});
  // The reply holds the layout's revision first and the tree second, hence at(1) here and below.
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
  // Depth 0 leaves out the children, and the root has children-display but no label, so the label
  // filter leaves it with no properties.
  EXPECT_TRUE(shallow.children.isEmpty());
  EXPECT_TRUE(shallow.properties.isEmpty());

  // Each entry runs on the loop once its call is answered.
  const int settingsId = root.children.at(1).id;
  // The arguments are the entry's id, the kind of event, its data and a time. Ids are taken from
  // the layout by place: 0 opens, 1 is the settings, 2 the separator and 3 quits.
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {settingsId, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  // The call has been answered, yet nothing has happened: the entry's work waits on the loop until
  // runUntilIdle.
  EXPECT_TRUE(panel_.requests.empty());
  h_.loop.runUntilIdle();
  ASSERT_FALSE(panel_.requests.empty());
  // A menu entry knows no click position, so the panel is asked for without an anchor.
  EXPECT_EQ(panel_.requests.back(), (PanelRequest{std::nullopt, true}));
  EXPECT_TRUE(controller_->isFocused());

  // Hovering an entry is no click.
  const int quitId = root.children.at(3).id;
  int quits = 0;
  controller_->onQuit = [&] { ++quits; };
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {quitId, QString("hovered"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  h_.loop.runUntilIdle();
  EXPECT_EQ(quits, 0);
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {quitId, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  // Still 0 after the answered click: quitting is put off as well, so the host gets its reply
  // first.
  EXPECT_EQ(quits, 0);
  h_.loop.runUntilIdle();
  EXPECT_EQ(quits, 1);

  // "Open Voltaro" clicks the item: the panel was open and focused, so it closes.
  itemCall(kSniMenuPath, kMenuInterface, "Event",
           {root.children.at(0).id, QString("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
  h_.loop.runUntilIdle();
  EXPECT_FALSE(panel_.presented);
}

TEST_F(SniTrayItemTest, TheFallbackServesUntilAWatcherTakesTheItem) {
  stopWatcher();
  bool fallbackAlive = false;
  testing::FakeTrayItem* fallback = nullptr;
  // Writes its state to a flag outside itself, so the test can tell that the fallback was
  // destroyed. Once it is, the raw pointer below dangles and must not be used.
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
  // With no watcher on the bus when the tray is made, the fallback serves at once, without the
  // delay that applies when a host goes away.
  ASSERT_TRUE(tray.usesFallback());
  EXPECT_TRUE(tray.isTrayAvailable());
  EXPECT_FALSE(logs_.sink().contains("TrayItem", LogLevel::info, "No system tray yet; the item shows when one starts"));

  std::optional<ScreenPoint> clickedAt;
  tray.onClick = [&](std::optional<ScreenPoint> at) { clickedAt = at; };
  // onClick was set after the fallback was made, so the click arrives only if the tray looks up
  // its handler at the time of the click.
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
  // Read over the bus as a host would. The 42% was set while the fallback was showing, so the tray
  // must have handed it to the StatusNotifier item as well.
  EXPECT_EQ(call(get).arguments().value(0).value<QDBusVariant>().variant().toString(), "42%");

  // A host that restarts within the delay does not bring the fallback back.
  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !tray.isTrayAvailable(); }));
  // One second short of the delay. The watcher returns in that gap, and the last second below
  // would bring up the fallback if its timer were still running.
  h_.loop.advance(LinuxTrayItem::kFallbackDelaySeconds - 1);
  startWatcher();
  ASSERT_TRUE(waitFor([&] { return tray.isTrayAvailable(); }));
  h_.loop.advance(1);
  EXPECT_FALSE(tray.usesFallback());
}

TEST_F(SniTrayItemTest, WithNoTrayAtAllTheWaitIsLoggedOnce) {
  stopWatcher();
  // The empty factory means there is no fallback to make, so the tray can only wait for a watcher.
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
  // Counted again after the watcher came, because registering must not repeat the message about
  // waiting.
  EXPECT_EQ(waits(), 1);
}

TEST_F(SniTrayItemTest, XEmbedItemShowsTheImageToolTipAndMenu) {
  XEmbedTrayItem item(renderer_, h_.loop);
  std::vector<std::string> events;
  item.onClick = [&](std::optional<ScreenPoint> at) { events.push_back(at ? "click at" : "click"); };
  item.onSettingsRequested = [&] { events.push_back("settings"); };
  item.onQuitRequested = [&] { events.push_back("quit"); };

  MenuBarImage image;
  image.title = "50%";
  item.setImage(image);
  QList<int> sizes;
  for (const QSize& size : item.icon().icon().availableSizes()) {
    // Each size has to be square; the widths are then compared as a list, which also fixes their
    // order.
    EXPECT_EQ(size.width(), size.height());
    sizes.append(size.width());
  }
  EXPECT_EQ(sizes, (QList<int>{16, 22, 24, 32, 48, 64}));
  item.setToolTip({"Phone: 40%, On battery", "Desk Linux: 50%, Charging"});
  EXPECT_EQ(item.icon().toolTip(), "Voltaro\nPhone: 40%, On battery\nDesk Linux: 50%, Charging");

  QStringList entries;
  for (QAction* action : item.icon().contextMenu()->actions()) entries.append(action->isSeparator() ? "---" : action->text());
  EXPECT_EQ(entries, (QStringList{"Open Voltaro", QString::fromUtf8("Settings\u2026"), "---", "Quit Voltaro"}));
  // Triggered by place in the list just checked: 1 is the settings entry and 3, after the
  // separator, quits.
  item.icon().contextMenu()->actions().at(1)->trigger();
  item.icon().contextMenu()->actions().at(3)->trigger();

  // Offscreen the icon has no geometry: a click without a position. The
  // right button only opens the menu.
  Q_EMIT item.icon().activated(QSystemTrayIcon::Trigger);
  Q_EMIT item.icon().activated(QSystemTrayIcon::Context);
  // Two menu entries and one click without a position. The right button's activation adds no
  // fourth event.
  EXPECT_EQ(events, (std::vector<std::string>{"settings", "quit", "click"}));

  // A new foreground colour draws it again.
  const std::size_t drawn = renderer_.rendered.size();
  renderer_.changeForeground();
  EXPECT_EQ(renderer_.rendered.size(), drawn + 1);

  // Offscreen the icon never gets a place: no background is sampled.
  h_.loop.advance(XEmbedTrayItem::kSampleTries * XEmbedTrayItem::kSampleDelaySeconds);
  // The clock has passed the time of all tries together, so the empty list means that sampling
  // gave up, not that it is yet to come.
  EXPECT_TRUE(renderer_.backgrounds.empty());
}

TEST(XEmbedBackgroundTest, TheTraysColourIsTheMedianOfTheRingAroundTheIcon) {
  // 8×8 with the icon in its middle 4×4, which never counts.
  const auto area = [](const QColor& ring, const QColor& inside) {
    // A format with alpha, because the cases below paint transparent pixels that must stay
    // transparent.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(ring);
    for (int y = 2; y < 6; ++y) {
      for (int x = 2; x < 6; ++x) image.setPixelColor(x, y, inside);
    }
    return image;
  };
  const QRect icon(2, 2, 4, 4);
  // The inside is painted in strong contrast to the ring, so a single icon pixel let into the
  // result would be easy to miss in a median but the whole icon would not.
  EXPECT_EQ(colorAround(area(QColor(0x22, 0x22, 0x22), Qt::white), icon), QColor(0x22, 0x22, 0x22));
  EXPECT_EQ(colorAround(area(QColor(0xf2, 0xf2, 0xf2), Qt::black), icon), QColor(0xf2, 0xf2, 0xf2));
  // A neighbour's icon in a corner of the ring doesn't move the median.
  QImage neighbour = area(QColor(0x22, 0x22, 0x22), Qt::white);
  // Two of the ring's 64 - 16 = 48 pixels turn white. A mean would rise from 0x22 to about 0x2b;
  // the median stays.
  for (int y = 0; y < 2; ++y) neighbour.setPixelColor(0, y, Qt::white);
  EXPECT_EQ(colorAround(neighbour, icon), QColor(0x22, 0x22, 0x22));
  // At the screen's corner the grab is cut (off-screen pixels transparent):
  // what is left still tells.
  QImage corner = area(QColor(0xf2, 0xf2, 0xf2), Qt::black);
  // Clears the top two rows and the right two columns, 16 + 16 - 4 = 28 pixels, all in the ring.
  // The 20 left over decide the colour; counting transparent ones would let them outvote it.
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 2; ++j) {
      corner.setPixelColor(i, j, Qt::transparent);
      corner.setPixelColor(7 - j, i, Qt::transparent);
    }
  }
  EXPECT_EQ(colorAround(corner, icon), QColor(0xf2, 0xf2, 0xf2));
  // Nothing opaque: nothing known.
  EXPECT_EQ(colorAround(area(Qt::transparent, Qt::white), icon), std::nullopt);
  // A null image has no pixels to read, so the answer is no colour rather than a default one.
  EXPECT_EQ(colorAround(QImage(), icon), std::nullopt);
}

// Qt's messages while it lives, instead of on standard error.
class QtMessageCapture {
 public:
  // Qt takes a plain function as its handler, so the lambda can't capture and finds the list
  // through the static pointer. The pointer is therefore set before the handler is installed.
  QtMessageCapture() {
    messages_ = &captured;
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages_->append(text); });
  }
  ~QtMessageCapture() {
    // The old handler returns before the pointer is cleared; the other way round, a message in
    // between would go through a null pointer.
    qInstallMessageHandler(previous_);
    messages_ = nullptr;
  }
  QtMessageCapture(const QtMessageCapture&) = delete;
  QtMessageCapture& operator=(const QtMessageCapture&) = delete;

  QStringList captured;

 private:
  // Shared by all instances, so only one capture may live at a time: a second would take over the
  // pointer and clear it at its end.
  static inline QStringList* messages_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

TEST_F(SniTrayItemTest, XEmbedItemShowsWithItsFirstPictureWithoutAWarning) {
  QtMessageCapture messages;
  {
    // The inner scope destroys the item while the capture still runs, so complaints from its
    // teardown count too.
    XEmbedTrayItem item(renderer_, h_.loop);
    // Qt warns when a tray icon is shown without a picture, so the item stays hidden until
    // setImage; a tooltip alone doesn't show it.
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

