#include <gtest/gtest.h>

#include <QDBusMessage>

#include "linux/tray/SniTrayItem.h"
#include "tests/linux/tray/SniBusFixture.h"

namespace voltaro {
namespace {

// Every change signal a host reacts to.
constexpr const char* kChangeSignals[] = {"NewIcon", "NewToolTip", "XAyatanaNewLabel", "NewTitle", "NewStatus"};

class SniSignalsTest : public SniTrayItemTest {
 protected:
  void listenToAll() {
    for (const char* signal : kChangeSignals) listen(signal);
  }
  // The signals the item sent so far. Its signals and replies reach the host
  // in the order it sent them, so after an answered call none is still on
  // the way.
  QStringList signalsSoFar() {
    itemProperties();
    QCoreApplication::processEvents();
    return signals_.names;
  }
  QString property(const char* name) { return itemProperties().value(name).toString(); }
};

TEST_F(SniSignalsTest, AHeartbeatWithTheSameReadingSendsNothingAndAChangeSendsEachSignalOnce) {
  makeItem();
  listenToAll();
  const AbsoluteTime before = h_.model->reading()->updatedAt;
  const std::size_t drawn = renderer_.rendered.size();
  h_.loop.advance(MacModel::kHeartbeatSeconds);
  h_.loop.runUntilIdle();
  ASSERT_GT(h_.model->reading()->updatedAt, before);
  EXPECT_EQ(signalsSoFar(), QStringList());
  EXPECT_EQ(renderer_.rendered.size(), drawn);

  // The level changes the picture, the label and the tooltip: one signal each
  // (the accessible name goes with the icon).
  h_.setBattery(49, ChargeState::onBattery);
  ASSERT_TRUE(h_.powerChanges.fire());
  h_.loop.runUntilIdle();
  ASSERT_TRUE(waitFor([&] { return signals_.names.size() >= 3; }));
  QStringList sent = signalsSoFar();
  sent.sort();
  EXPECT_EQ(sent, (QStringList{"NewIcon", "NewToolTip", "XAyatanaNewLabel"}));
  EXPECT_EQ(property("XAyatanaLabel"), "49%");

  // A tooltip alone (a phone's report) is no new label.
  signals_.names.clear();
  h_.model->receiveReport(DeviceReport{DeviceKind::iPhone, BatteryReading{30, ChargeState::charging, h_.loop.now()}});
  h_.loop.runUntilIdle();
  ASSERT_TRUE(waitFor([&] { return signals_.names.contains("NewToolTip"); }));
  EXPECT_FALSE(signalsSoFar().contains("XAyatanaNewLabel"));

  // A foreground that draws the same pixels sends nothing either.
  signals_.names.clear();
  renderer_.changeForeground();
  EXPECT_EQ(signalsSoFar(), QStringList());
}

TEST_F(SniSignalsTest, TheAccessibleNameIsTheTooltipsFirstLine) {
  makeItem();
  EXPECT_EQ(property("IconAccessibleDesc"), "Studio: 50%, On battery");
  h_.setBattery(-1, ChargeState::unknown);
  ASSERT_TRUE(h_.powerChanges.fire());
  h_.loop.runUntilIdle();
  ASSERT_TRUE(waitFor([&] { return property("IconAccessibleDesc") == "Power adapter"; }));
}

TEST_F(SniSignalsTest, ScrollingOverTheItemDoesNothing) {
  makeItem();
  listenToAll();
  for (const char* orientation : {"vertical", "horizontal", "diagonal"}) {
    itemCall(kSniItemPath, kItemInterface, "Scroll", {120, QString(orientation)});
    itemCall(kSniItemPath, kItemInterface, "Scroll", {-120, QString(orientation)});
  }
  h_.loop.runUntilIdle();
  EXPECT_TRUE(panel_.requests.empty());
  EXPECT_EQ(signalsSoFar(), QStringList());
  EXPECT_EQ(property("XAyatanaLabel"), "50%");
}

}  // namespace
}  // namespace voltaro
