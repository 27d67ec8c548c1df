// Runs with umockdev's preload library, which stands in for the uevent
// netlink socket so the test can send power_supply events.

#include <gtest/gtest.h>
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

  UMockdevTestbed* testbed_ = nullptr;
  std::string battery_;
};

TEST_F(UdevPowerChangeTest, MonitorSeesPowerSupplyEventsOnlyAndWakes) {
  auto monitor = UdevPowerSupplyMonitor::create();
  ASSERT_NE(monitor, nullptr);
  ASSERT_FALSE(battery_.empty());
  EXPECT_EQ(monitor->wait(0), Outcome::idle);

  sendChange(battery_);
  EXPECT_EQ(monitor->wait(kEventWaitMilliseconds), Outcome::changed);
  EXPECT_EQ(monitor->wait(0), Outcome::idle);  // the event was drained

  sendChange(addDevice("usb", "usb1", "usb_device"));
  EXPECT_EQ(monitor->wait(kQuietWaitMilliseconds), Outcome::idle);

  monitor->wake();
  EXPECT_EQ(monitor->wait(kEventWaitMilliseconds), Outcome::woken);
}

TEST_F(UdevPowerChangeTest, AChangeEventReachesOnChangeOnTheLoop) {
  ManualLoop loop;
  UdevPowerChangeSource source(loop, kEventWaitMilliseconds);
  PowerSourceObserver observer(source);
  ASSERT_TRUE(observer.isObserving());
  int changes = 0;
  observer.onChange = [&] {
    ++changes;
    loop.holdBackgroundWork(true);  // keep the re-armed wait from blocking this thread
  };
  EXPECT_EQ(loop.pendingBackgroundWork(), 1u);
  EXPECT_EQ(changes, 0);

  sendChange(battery_);
  loop.runUntilIdle();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(loop.pendingBackgroundWork(), 1u);  // re-armed for the next event
}

TEST_F(UdevPowerChangeTest, DestroyingTheSourceEndsTheChain) {
  ManualLoop loop;
  int changes = 0;
  {
    UdevPowerChangeSource source(loop, kEventWaitMilliseconds);
    ASSERT_TRUE(source.subscribe([&] { ++changes; }));
  }
  sendChange(battery_);
  loop.runUntilIdle();  // the pending wait returns woken at once and nothing re-arms
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(loop.pendingBackgroundWork(), 0u);
  EXPECT_EQ(loop.pendingTasks(), 0u);
}

}  // namespace
}  // namespace voltaro
