/*
 * Checks when LinuxTrayItem switches between its StatusNotifier item and a fallback, as watchers
 * and hosts come and go. Each test sets up the watcher, makes the tray, waits for the bus to
 * settle and then advances the loop's clock by the fallback delay. The fake fallback reports its
 * life through fallback_, which is null whenever none exists, so the tests can see both the switch
 * and the clean-up.
 */
#include <gtest/gtest.h>

#include "linux/tray/LinuxTrayItem.h"
#include "tests/linux/tray/SniBusFixture.h"
#include "tests/support/FakeTrayItem.h"

namespace voltaro {

// A watcher of the protocol's first form: it takes items and has no word on
// hosts.
class BareWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")

 public:
  int calls = 0;

 public Q_SLOTS:
  // Returns nothing, so the caller gets an empty reply, which the item takes as acceptance.
  void RegisterStatusNotifierItem(const QString&) { ++calls; }
};

namespace {

constexpr double kDelay = LinuxTrayItem::kFallbackDelaySeconds;

// The tray item over the fake watcher, with a fake fallback that is known to
// be alive or gone.
class TrayFallbackTest : public SniTrayItemTest {
 protected:
  struct Tracked : testing::FakeTrayItem {
    // Holds a reference to the fixture's pointer, not a copy, so that making and destroying the
    // fallback show up there.
    explicit Tracked(Tracked*& current) : current_(current) { current_ = this; }
    ~Tracked() override { current_ = nullptr; }
    Tracked*& current_;
  };

  LinuxTrayItem& makeTray() {
    tray_ = std::make_unique<LinuxTrayItem>(QDBusConnection::connectToBus(address_, "item"), renderer_, h_.loop,
                                            [this]() -> std::unique_ptr<TrayItem> {
                                              return std::make_unique<Tracked>(fallback_);
                                            });
    // Set once, right after construction. A fallback made later can show these values only if the
    // tray kept them and passed them on.
    MenuBarImage image;
    image.title = "42%";
    tray_->setImage(image);
    tray_->setToolTip({"Desk Linux: 42%, On battery"});
    return *tray_;
  }
  const SniTrayItem& sni() const { return tray_->statusNotifierItem(); }
  // The item has heard all the watcher has to say.
  bool settled() const { return !watcher_.registered.isEmpty() && !sni().isAskingWatcher(); }
  void expectFallbackShowsTheLatest() {
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the lines below from
    // using a null pointer.
    ASSERT_NE(fallback_, nullptr);
    EXPECT_EQ(fallback_->images.back().title, "42%");
    EXPECT_EQ(fallback_->toolTips.back(), std::vector<std::string>{"Desk Linux: 42%, On battery"});
  }

  void TearDown() override {
    // The tray goes first because it still uses the renderer, the loop and the bus that the base
    // fixture owns.
    tray_.reset();
    SniTrayItemTest::TearDown();
  }

  Tracked* fallback_ = nullptr;
  std::unique_ptr<LinuxTrayItem> tray_;
};

TEST_F(TrayFallbackTest, AWatcherWithoutAHostLeavesTheItemToTheFallbackUntilAHostComes) {
  watcher_.hasHost = false;
  LinuxTrayItem& tray = makeTray();
  // The delay is tested only after the watcher has accepted the item and been asked about hosts;
  // acceptance alone doesn't make the tray available here.
  ASSERT_TRUE(waitFor([&] { return settled(); }));
  EXPECT_FALSE(tray.isTrayAvailable());
  EXPECT_TRUE(logs_.sink().contains("TrayItem", LogLevel::info, "The tray's watcher has no host that shows the item"));
  h_.loop.advance(kDelay - 0.1);
  EXPECT_FALSE(tray.usesFallback());
  h_.loop.advance(0.1);
  ASSERT_TRUE(tray.usesFallback());
  expectFallbackShowsTheLatest();
  EXPECT_TRUE(logs_.sink().contains("TrayItem", LogLevel::info, "No tray host shows the item; using the XEmbed tray"));

  watcher_.setHost(true);
  ASSERT_TRUE(waitFor([&] { return !tray.usesFallback(); }));
  EXPECT_TRUE(sni().isTrayAvailable());

  // The host goes again: the fallback comes back after the delay.
  watcher_.setHost(false);
  // The clock moves only after the item has heard that the host left, since that news is what
  // starts the delay.
  ASSERT_TRUE(waitFor([&] { return !sni().isTrayAvailable(); }));
  h_.loop.advance(kDelay);
  ASSERT_TRUE(tray.usesFallback());
  expectFallbackShowsTheLatest();
}

TEST_F(TrayFallbackTest, AFallbackStartedWhileThePanelIsOpenKeepsTheTooltipHidden) {
  watcher_.hasHost = false;
  LinuxTrayItem& tray = makeTray();
  tray.setToolTipHidden(true);  // the panel opened before the fallback came
  ASSERT_TRUE(waitFor([&] { return settled(); }));
  h_.loop.advance(kDelay);
  ASSERT_TRUE(tray.usesFallback());
  // Exactly one call: the hidden state is handed over when the fallback is made, though it was set
  // before.
  EXPECT_EQ(fallback_->toolTipHidden, std::vector<bool>{true});
  tray.setToolTipHidden(false);
  EXPECT_EQ(fallback_->toolTipHidden, (std::vector<bool>{true, false}));
}

TEST_F(TrayFallbackTest, TheWatcherLeavingBringsTheFallbackBackAndItsReturnTakesItAway) {
  LinuxTrayItem& tray = makeTray();
  ASSERT_TRUE(waitFor([&] { return tray.isTrayAvailable(); }));
  // With a host present, the full delay passes without a fallback.
  h_.loop.advance(kDelay);
  EXPECT_FALSE(tray.usesFallback());

  stopWatcher();
  ASSERT_TRUE(waitFor([&] { return !tray.isTrayAvailable(); }));
  h_.loop.advance(kDelay);
  ASSERT_TRUE(tray.usesFallback());
  expectFallbackShowsTheLatest();

  watcher_.registered.clear();
  startWatcher();
  ASSERT_TRUE(waitFor([&] { return !tray.usesFallback(); }));
  // The fallback is destroyed, not just hidden, so two icons can't show at once.
  EXPECT_EQ(fallback_, nullptr);
  EXPECT_TRUE(tray.isTrayAvailable());
}

TEST_F(TrayFallbackTest, AWatcherWithoutWordOnHostsIsTakenAtItsWord) {
  // The fixture's watcher has to give up the service name first; a name still owned could not be
  // registered here.
  stopWatcher();
  BareWatcher bare;
  QDBusConnection bus = QDBusConnection::connectToBus(address_, "bare");
  // Only slots are exported, so asking this object about hosts yields no answer to go by, and the
  // accepted registration must suffice.
  ASSERT_TRUE(bus.registerObject(kStatusNotifierWatcherPath, &bare, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService(kStatusNotifierWatcherService));
  LinuxTrayItem& tray = makeTray();
  ASSERT_TRUE(waitFor([&] { return tray.isTrayAvailable(); }));
  EXPECT_EQ(bare.calls, 1);
  h_.loop.advance(kDelay);
  EXPECT_FALSE(tray.usesFallback());
  // The item goes before the watcher's connection closes, so it doesn't react to the watcher
  // leaving.
  tray_.reset();
  QDBusConnection::disconnectFromBus("bare");
}

}  // namespace
}  // namespace voltaro

#include "TrayFallbackTest.moc"
