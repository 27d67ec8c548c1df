// Which of bluetoothd's connected devices the hub counts as subscribed: only
// those that enabled notifications of the reading, not every connected
// keyboard, mouse or pair of headphones.

#include "tests/linux/bluez/BluezHubFixture.h"

namespace voltaro {
namespace {

using namespace bluez_testing;

using BluezSubscriptionTest = BluezPeripheralTest;

TEST_F(BluezSubscriptionTest, AConnectedKeyboardLeavesTheHubQuietAndRestartable) {
  connect(QStringLiteral("KB"));
  // Without this the checks below could pass merely because news of the keyboard hadn't arrived
  // yet.
  syncWithBluetoothd();
  EXPECT_EQ(hub_.centralEntryCount(), 0u);
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));

  // One second more than the 2400 s limit, which is the 40 minutes in the log line. Had the
  // keyboard been counted, the hub would not be quiet and would not start again.
  loop_.advance(2401);
  hub_.restartIfQuiet(2400);
  EXPECT_EQ(count("Nothing connected for 40 minutes, starting Bluetooth sharing again"), 1u);
  ASSERT_TRUE(advertises(serviceUUID(pairing_)));
  syncWithBluetoothd();  // the new peripheral has looked the keyboard up
  EXPECT_EQ(hub_.centralEntryCount(), 0u);
  EXPECT_EQ(count("A device connected"), 0u);
}

TEST_F(BluezSubscriptionTest, ADeviceCountsFromItsFirstRequestOnceItEnabledNotifications) {
  struct Row {
    const char* name;
    bool enables;
    Status afterReport;
    std::size_t connectedLines;
  };
  // Neither half is enough: the first row checks that enabling alone adds no line until the write,
  // the second that a write alone is accepted but doesn't count.
  const Row rows[] = {
      {"enabled, then wrote its report", true, Status::connected({DeviceKind::iPhone}), 1},
      {"wrote its report without enabling", false, Status::of(Case::waiting), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The log keeps the lines of the previous row, so only the difference counts.
    const std::size_t before = count("A device connected");
    connect(QStringLiteral("KB"));
    const QString phone = connect(QStringLiteral("AA"));
    if (row.enables) {
      EXPECT_EQ(subscribe(phone), 0u);
    }
    EXPECT_EQ(count("A device connected"), before) << "counted before it used the service";
    EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
    EXPECT_EQ(statuses_.back(), row.afterReport);
    EXPECT_EQ(count("A device connected") - before, row.connectedLines);
    // Both devices leave before the next row. Otherwise the phone from the first row would still
    // be counted in the second, where nothing may be.
    for (const QString& name : {QStringLiteral("AA"), QStringLiteral("KB")}) {
      fake(QStringLiteral("Disconnect"),
           {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/bluez/hci0/dev_") + name))});
    }
    runUntil([&] { return hub_.centralEntryCount() == 0; });
    EXPECT_EQ(hub_.centralEntryCount(), 0u);
  }
}

// The phone only disables notifications and is never disconnected, and the keyboard stays
// connected throughout, so the hub must go by subscriptions and not by connections.
TEST_F(BluezSubscriptionTest, TheLastDeviceDisablingNotificationsLeavesNoSubscriber) {
  connect(QStringLiteral("KB"));
  const QString phone = connectPhone(QStringLiteral("AA"));
  EXPECT_EQ(write(phone, HubBroadcaster::reportID, sealedReport(pairing_, DeviceKind::iPhone)), 0);
  ASSERT_EQ(statuses_.back(), Status::connected({DeviceKind::iPhone}));

  fake(QStringLiteral("Unsubscribe"), {QVariant::fromValue(QDBusObjectPath(phone)), lower(HubBroadcaster::readingID)});
  runUntil([&] { return statuses_.back() == Status::of(Case::waiting); });
  EXPECT_EQ(statuses_.back(), Status::of(Case::waiting));
  // For the hub, losing the subscription is the same as the device leaving, down to the log line.
  EXPECT_EQ(count("A device disconnected"), 1u);
  // With no subscriber left, the hub is quiet again and may restart after 40 minutes.
  loop_.advance(2401);
  hub_.restartIfQuiet(2400);
  EXPECT_EQ(count("Nothing connected for 40 minutes, starting Bluetooth sharing again"), 1u);
}

}  // namespace
}  // namespace voltaro
