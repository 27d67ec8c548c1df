/*
 * Feeds lists of desktop devices to a MacModel through a fake source and checks where they end up:
 * snapshot, saved file, history, widget reload and low alerts. Two further tests cover readings
 * that are no longer current, one for a device that reports no level and one for a list loaded
 * from disk at start. Time is the harness's manual loop, so the alert checks run it first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "model/GroupStore.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakeDesktopDeviceSource.h"

namespace voltaro::testing {
namespace {

// The name carries the level, so listing by name follows it here: "Phone 21" sorts before "Phone
// 40". Without a level the name is "Phone 0".
DesktopDevice phone(std::string id, std::optional<std::int64_t> level, bool reachable, AbsoluteTime at) {
  return {std::move(id),
          "Phone " + std::to_string(level.value_or(0)),
          DesktopDevice::Kind::phone,
          level,
          false,
          reachable,
          at};
}

struct DesktopHarness {
  // The pointer must be set before started(), which hands it to the model. source is declared
  // ahead of h so that it outlives the model h owns.
  DesktopHarness() { h.desktopDevices = &source; }
  FakeDesktopDeviceSource source;
  ModelHarness h;
};

TEST(MacModelDesktop, ChangesGoIntoTheSnapshotTheHistoryTheWidgetAndTheAlerts) {
  DesktopHarness d;
  MacModel& model = d.h.started();
  ASSERT_TRUE(d.source.isObserved());

  d.source.set({phone("kdeconnect:b", 40, true, kStart), phone("kdeconnect:a", 21, true, kStart)});
  EXPECT_EQ(model.snapshot().desktopDevices.size(), 2u);
  EXPECT_EQ(model.snapshot().desktopDevices.front().id, "kdeconnect:a") << "listing order: by name";
  EXPECT_TRUE(d.h.reloadPending()) << "a device came: the widget reloads at once";
  EXPECT_EQ(loadSnapshot(d.h.info).desktopDevices, model.snapshot().desktopDevices) << "saved for the widget";
  EXPECT_EQ(d.h.history.namedPoints().at("kdeconnect:a").size(), 1u);

  d.h.loop.advance(60);
  d.source.set({phone("kdeconnect:b", 40, true, kStart), phone("kdeconnect:a", 20, true, kStart + 60)});
  d.h.loop.runUntilIdle();
  EXPECT_EQ(d.h.notifications.addedIdentifiers(), (std::vector<std::string>{"low.desktop.kdeconnect:a"}));

  // Long after its last change a device in reach still counts as current for the alerts.
  d.h.loop.advance(3 * 3600);
  d.source.set(
      {phone("kdeconnect:b", 19, true, d.h.loop.now() - 3 * 3600), phone("kdeconnect:a", 20, true, kStart + 60)});
  d.h.loop.runUntilIdle();
  EXPECT_EQ(d.h.notifications.addedIdentifiers().size(), 2u);

  d.h.journal.clear();
  d.source.set(d.source.devices);
  EXPECT_EQ(d.h.journal, std::vector<std::string>{}) << "no change: no save, no alerts, no power evaluation";
}

TEST(MacModelDesktop, ADeviceWithoutALevelKeepsItsLastReadingOutOfReach) {
  const std::vector<DesktopDevice> kept = {phone("kdeconnect:a", 55, true, kStart - 600)};
  // Level and date both come from the kept reading (55 at kStart - 600), not from the date 0
  // passed in, and reachability turns false although the new entry says true.
  const std::vector<DesktopDevice> merged = mergeDesktopDevices(
      {phone("kdeconnect:a", std::nullopt, true, 0), phone("kdeconnect:new", std::nullopt, true, 0)}, kept);
  ASSERT_EQ(merged.size(), 1u) << "nothing kept for a new one: no row";
  EXPECT_EQ(merged[0].level, 55);
  EXPECT_EQ(merged[0].updatedAt, kStart - 600);
  EXPECT_FALSE(merged[0].isReachable);
}

TEST(MacModelDesktop, AfterARestartNothingIsInReachUntilTheSourceSaysSo) {
  DesktopHarness d;
  MacSnapshot stored;
  stored.desktopDevices = {phone("kdeconnect:a", 55, true, kStart - 600)};
  // Saved before started() so that the model finds the list when it comes up; the stored entry
  // says reachable, and the model must drop that.
  ASSERT_TRUE(saveToGroup(stored, kSnapshotFileName, d.h.info).ok());
  MacModel& model = d.h.started();
  ASSERT_EQ(model.snapshot().desktopDevices.size(), 1u);
  EXPECT_FALSE(model.snapshot().desktopDevices[0].isReachable);
  EXPECT_EQ(model.snapshot().desktopDevices[0].level, 55);
}

}  // namespace
}  // namespace voltaro::testing
