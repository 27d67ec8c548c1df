/*
 * Opens device reports written out as hex and checks how they turn into dated values. The fixture
 * seals a payload with its own channel at a chosen message time and opens it against a fixed now.
 * Ages in the payload count back from the message time, or from now when the message claims to
 * come from the future.
 */
#include <gtest/gtest.h>

#include "hub/DeviceReportChannel.h"
#include "tests/support/Hex.h"

namespace voltaro {
namespace {

using testing::hexBytes;
using Bytes = std::vector<std::uint8_t>;

class DeviceReportChannelTest : public ::testing::Test {
 protected:
  std::optional<DeviceReport> openPayload(const char* payloadHex, AbsoluteTime sentAt,
                                          MessageKind kind = MessageKind::phoneReport) {
    const auto sealed = channel_.seal(hexBytes(payloadHex), kind, sentAt);
    return openReport(*sealed, now_, channel_);
  }

  PrivateChannel channel_ = *PrivateChannel::forPairing(Pairing{Bytes(32, 0x21), "Mac", DeviceKind::mac});
  const AbsoluteTime now_ = 800'000'000;
};

TEST_F(DeviceReportChannelTest, ReadsThePayloadAgainstTheMessageTime) {
  // Version 2 from an iPad: 80 % charging 30 s old, no watch, one mouse in a list 60 s old.
  const auto report = openPayload("02 01  50 02 0000001e  ff 00 ffffffff  0000003c  04 28 ff ff ff 01 4d", now_ - 10);
  // Sent 10 s ago with ages of 30 s and 60 s, so the reading dates from 40 s before now and the
  // list from 70 s.
  const DeviceReport expected{DeviceKind::iPad, BatteryReading{80, ChargeState::charging, now_ - 10 - 30}, std::nullopt,
                              AccessoryList{{Accessory{"M", Accessory::Kind::mouse, 40, {}, {}, {}}}, now_ - 10 - 60}};
  EXPECT_EQ(report, expected);
}

TEST_F(DeviceReportChannelTest, AFutureMessageDatesItsContentFromNow) {
  const auto report = openPayload("01  ff 00 ffffffff  64 03 00000005  00000000", now_ + 3600);
  // A payload starting with 01 has no device byte and reads as an iPhone. A list age of 0 gives an
  // empty list dated now, unlike ffffffff, which means no list.
  const DeviceReport expected{DeviceKind::iPhone, std::nullopt, BatteryReading{100, ChargeState::full, now_ - 5},
                              AccessoryList{{}, now_}};
  EXPECT_EQ(report, expected);
}

TEST_F(DeviceReportChannelTest, RefusesWhatDoesNotOpenOrDecode) {
  // Good content under another kind, a list age cut to two bytes, an unknown device code, and a
  // message too short to hold even a nonce and a tag.
  EXPECT_FALSE(openPayload("01  ff 00 ffffffff  ff 00 ffffffff  ffffffff", now_, MessageKind::family).has_value());
  EXPECT_FALSE(openPayload("01  ff 00 ffffffff  ff 00 ffffffff  ffff", now_).has_value());
  EXPECT_FALSE(openPayload("02 04  ff 00 ffffffff  ff 00 ffffffff  ffffffff", now_).has_value());
  EXPECT_FALSE(openReport(Bytes(27, 0), now_, channel_).has_value());
}

}  // namespace
}  // namespace voltaro
