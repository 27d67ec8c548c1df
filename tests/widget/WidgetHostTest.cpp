#include "widget/WidgetHost.h"

#include <gtest/gtest.h>

#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"

namespace voltaro {
namespace {

constexpr AbsoluteTime kStart = 800000000;

class WidgetHostTest : public ::testing::Test {
 protected:
  ManualLoop loop_{kStart};
  int hour_ = 12;
  std::int64_t phoneLevel_ = 70;
  BatteryProvider provider_{ProviderSources{
      [this] {
        MacSnapshot snapshot;
        snapshot.reports[DeviceKind::iPhone] =
            DeviceReport{DeviceKind::iPhone, BatteryReading{phoneLevel_, ChargeState::onBattery, kStart}, {}, {}};
        return snapshot;
      },
      [] { return AppSettings{}; }, [] { return std::optional<BatteryReading>(); },
      [this] { return loop_.now(); }, [this](AbsoluteTime) { return hour_; }}};
  WidgetHost host_{loop_, provider_};
  std::vector<AbsoluteTime> shownDates_;

  void SetUp() override {
    host_.onEntry = [this](const BatteryEntry& entry) { shownDates_.push_back(entry.date); };
  }
  std::int64_t shownPhoneLevel() const { return host_.current().readings.at(DeviceKind::iPhone).level; }
};

TEST_F(WidgetHostTest, ShowsThePlaceholderThenEachEntryAtItsDate) {
  hour_ = 3;  // night: no new timeline for half an hour
  host_.start();
  EXPECT_EQ(host_.current(), provider_.placeholder());
  EXPECT_EQ(host_.timelinesRead(), 0u);
  loop_.runUntilIdle();
  EXPECT_EQ(host_.timelinesRead(), 1u);
  EXPECT_EQ(shownPhoneLevel(), 70);
  EXPECT_EQ(host_.current().date, kStart);

  loop_.advance(59.9);
  EXPECT_EQ(host_.current().date, kStart);
  loop_.advance(0.1);
  EXPECT_EQ(host_.current().date, kStart + 60);
  loop_.advance(60);
  EXPECT_EQ(shownDates_, (std::vector<AbsoluteTime>{kStart, kStart, kStart + 60, kStart + 120}));
}

TEST_F(WidgetHostTest, ReadsANewTimelineAtThePolicyDate) {
  for (int hour : {12, 3}) {
    SCOPED_TRACE(hour);
    hour_ = hour;
    const double reloadAfter = hour < 7 ? 1800 : 120;
    const AbsoluteTime base = loop_.now();
    const std::size_t read = host_.timelinesRead();
    host_.reloadTimelines();
    loop_.runUntilIdle();
    phoneLevel_ += 1;
    loop_.advance(reloadAfter - 0.5);
    EXPECT_EQ(host_.timelinesRead(), read + 1);
    EXPECT_EQ(shownPhoneLevel(), phoneLevel_ - 1);
    loop_.advance(0.5);
    EXPECT_EQ(host_.timelinesRead(), read + 2);
    EXPECT_EQ(shownPhoneLevel(), phoneLevel_);
    EXPECT_EQ(host_.current().date, base + reloadAfter);  // the new timeline's first entry
  }
}

TEST_F(WidgetHostTest, AReloadRequestReadsAtOnceAndRestartsTheTimers) {
  host_.start();
  loop_.runUntilIdle();
  loop_.advance(30);
  phoneLevel_ = 42;
  host_.reloadTimelines();
  host_.reloadTimelines();  // a burst costs one read
  loop_.runUntilIdle();
  EXPECT_EQ(host_.timelinesRead(), 2u);
  EXPECT_EQ(shownPhoneLevel(), 42);
  EXPECT_EQ(host_.current().date, kStart + 30);

  // The old timeline's timers are gone: the next entry is a minute after the
  // new base, and the next read is two minutes after it.
  shownDates_.clear();
  loop_.advance(60);
  EXPECT_EQ(shownDates_, (std::vector<AbsoluteTime>{kStart + 90}));
  loop_.advance(60);
  EXPECT_EQ(host_.timelinesRead(), 3u);
}

// Any program on the session bus can send the reload signal: a flood of them
// is a few lines and a count, and reads the store no more than once a turn.
TEST_F(WidgetHostTest, AFloodOfReloadRequestsIsAFewLinesAndACount) {
  ScopedLogCapture logs;
  host_.start();
  loop_.runUntilIdle();
  for (int i = 0; i < 20000; ++i) {
    host_.reloadTimelines();
    if (i % 100 == 99) loop_.advance(0.25);
  }
  EXPECT_EQ(logs.sink().messages("VoltaroMacWidget").size(), 5u);
  loop_.advance(60);
  const auto lines = logs.sink().messages("VoltaroMacWidget");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines.back(), "The application asked for new timelines (19995 more like this)");
  EXPECT_EQ(host_.timelinesRead(), 1u + 200u);  // the first, then one per turn
}

}  // namespace
}  // namespace voltaro
