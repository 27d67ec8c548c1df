// Runs with umockdev's preload library, which stands in for the uevent
// netlink socket so the test can send power_supply events.

#include <gtest/gtest.h>
#include <poll.h>
#include <umockdev.h>

#include <string>

#include "linux/power/UdevPowerChangeSource.h"
#include "linux/power/UdevPowerSupplyMonitor.h"
#include "power/PowerSourceObserver.h"
#include "testing/ManualLoop.h"

namespace voltaro {
namespace {

using Outcome = UdevPowerSupplyMonitor::Outcome;

constexpr int kEventWaitMilliseconds = 5000;  // bounds a broken test, never reached when it works
constexpr int kQuietWaitMilliseconds = 200;

class UdevPowerChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed_ = umockdev_testbed_new();
    if (!umockdev_in_mock_environment()) {
      GTEST_SKIP() << "needs umockdev's preload library (LD_PRELOAD=libumockdev-preload.so.0), which ctest sets";
    }
    battery_ = addDevice("power_supply", "BAT0", "Battery");
  }
  void TearDown() override {
    if (testbed_ != nullptr) g_object_unref(testbed_);
  }

  std::string addDevice(const char* subsystem, const char* name, const char* type) {
    gchar* path = umockdev_testbed_add_device(testbed_, subsystem, name, nullptr, "type", type, nullptr, "DEVTYPE",
                                              type, nullptr);
    std::string syspath = path != nullptr ? path : "";
    g_free(path);
    return syspath;
  }
  void sendChange(const std::string& syspath) { umockdev_testbed_uevent(testbed_, syspath.c_str(), "change"); }

  // Whether `fd` turns readable within the bound (the test's own wait: the
  // event comes through umockdev's socket).
  static bool becomesReadable(int fd, int milliseconds) {
    pollfd state{fd, POLLIN, 0};
    return ::poll(&state, 1, milliseconds) == 1;
  }
  // Waits for the event to arrive, then marks the watch readable.
  static void waitForWatchedDescriptor(ManualLoop& loop) {
    for (int waited = 0; waited < kEventWaitMilliseconds && loop.markReadyDescriptors() == 0; waited += 10) {
      ::poll(nullptr, 0, 10);
    }
  }

  UMockdevTestbed* testbed_ = nullptr;
  std::string battery_;
};

TEST_F(UdevPowerChangeTest, MonitorDrainsPowerSupplyEventsOnly) {
  auto monitor = UdevPowerSupplyMonitor::create();
  ASSERT_NE(monitor, nullptr);
  ASSERT_FALSE(battery_.empty());
  EXPECT_EQ(monitor->drain(), Outcome::idle);

  sendChange(battery_);
  sendChange(battery_);
  ASSERT_TRUE(becomesReadable(monitor->fd(), kEventWaitMilliseconds));
  EXPECT_EQ(monitor->drain(), Outcome::changed);
  EXPECT_EQ(monitor->drain(), Outcome::idle) << "one drain takes the whole burst";

  sendChange(addDevice("usb", "usb1", "usb_device"));
  EXPECT_FALSE(becomesReadable(monitor->fd(), kQuietWaitMilliseconds));
  EXPECT_EQ(monitor->drain(), Outcome::idle);
}

TEST_F(UdevPowerChangeTest, AChangeEventReachesOnChangeOnTheLoop) {
  ManualLoop loop;
  UdevPowerChangeSource source(loop);
  PowerSourceObserver observer(source);
  ASSERT_TRUE(observer.isObserving());
  int changes = 0;
  observer.onChange = [&] { ++changes; };
  loop.runUntilIdle();
  EXPECT_EQ(changes, 0);

  sendChange(battery_);
  waitForWatchedDescriptor(loop);
  EXPECT_EQ(changes, 0) << "delivered by the loop only";
  loop.runUntilIdle();
  EXPECT_EQ(changes, 1);

  sendChange(battery_);
  waitForWatchedDescriptor(loop);
  loop.runUntilIdle();
  EXPECT_EQ(changes, 2) << "still watching";
}

TEST_F(UdevPowerChangeTest, DestroyingTheSourceEndsTheWatch) {
  ManualLoop loop;
  int changes = 0;
  {
    UdevPowerChangeSource source(loop);
    ASSERT_TRUE(source.subscribe([&] { ++changes; }));
    EXPECT_EQ(loop.watchCount(), 1u);
    sendChange(battery_);
    waitForWatchedDescriptor(loop);
  }
  EXPECT_EQ(loop.watchCount(), 0u);
  loop.runUntilIdle();  // the mark made before is dropped with the watch
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(loop.pendingTasks(), 0u);
}

}  // namespace
}  // namespace voltaro
