/*
 * Checks ChargeLimit against a fake backend: which limits it offers, how it reads the current one,
 * and that a write counts only once the value read back matches. The fixture keeps a raw pointer
 * to the backend while ownership passes through the factory into the ChargeLimit, so a test can
 * script and inspect it after the hand-over.
 */
#include <gtest/gtest.h>

#include "system/ChargeLimit.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeChargeLimitBackend.h"

namespace voltaro {
namespace {

using testing::FakeChargeLimitBackend;

class ChargeLimitTest : public ::testing::Test {
 protected:
  ChargeLimitTest() {
    auto owned = std::make_unique<FakeChargeLimitBackend>();
    backend = owned.get();
    backend->offered = std::vector<std::int64_t>{90, 80, 85, 100, 0};
    client = std::move(owned);
  }
  ChargeLimit make() {
    // The factory moves `client` out, so it delivers a backend once; a test that needs a second
    // ChargeLimit must refill `client` first.
    return ChargeLimit([this] {
      ++factoryCalls;
      return std::move(client);
    });
  }

  std::unique_ptr<ChargeLimitBackend> client;
  FakeChargeLimitBackend* backend = nullptr;
  int factoryCalls = 0;
  ScopedLogCapture logs;
};

TEST_F(ChargeLimitTest, OffersLimitsWithinRangeAscendingComputedOnce) {
  ChargeLimit limit = make();
  EXPECT_EQ(limit.availableLimits(), (std::vector<std::int64_t>{80, 85, 90}));
  // Changing the offer after the first read must have no effect, as the list is computed once and
  // kept.
  backend->offered = std::vector<std::int64_t>{50};
  EXPECT_EQ(limit.availableLimits(), (std::vector<std::int64_t>{80, 85, 90}));
  EXPECT_EQ(backend->offeredCalls, 1);
  EXPECT_EQ(factoryCalls, 1);
}

TEST_F(ChargeLimitTest, CurrentLimitZeroIsAbsent) {
  ChargeLimit limit = make();
  backend->current = 0;
  EXPECT_EQ(limit.currentLimit(), std::nullopt);
  backend->current = 80;
  EXPECT_EQ(limit.currentLimit(), 80);
  backend->current = std::nullopt;
  EXPECT_EQ(limit.currentLimit(), std::nullopt);
}

TEST_F(ChargeLimitTest, SetsOfferedLimitsAndAlwaysTriesNone) {
  ChargeLimit limit = make();
  EXPECT_TRUE(limit.setLimit(85));
  EXPECT_TRUE(logs.sink().contains("ChargeLimit", LogLevel::defaultLevel, "Charge limit set to 85"));
  // 100 stands for no limit, so it is accepted although availableLimits() leaves it out; 70 and 0
  // are refused before anything is written.
  EXPECT_TRUE(limit.setLimit(100));
  EXPECT_FALSE(limit.setLimit(70));
  EXPECT_FALSE(limit.setLimit(0));
  EXPECT_EQ(backend->written, (std::vector<std::uint8_t>{85, 100}));
  EXPECT_EQ(logs.sink().messages("ChargeLimit").size(), 2u);
}

TEST_F(ChargeLimitTest, RefusedOrDifferentReadBackFails) {
  struct Case {
    const char* name;
    bool accepts;
    std::optional<std::uint8_t> readBack;
    const char* log;
  };
  // The log prints a missing limit as -1, so a read-back of 0, which means none, ends in "now -1".
  const Case cases[] = {
      {"accepted, reads back another", true, 80, "Couldn't set the charge limit to 85: accepted 1, now 80"},
      {"accepted, reads back none", true, 0, "Couldn't set the charge limit to 85: accepted 1, now -1"},
      {"refused", false, std::nullopt, "Couldn't set the charge limit to 85: accepted 0, now 90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's ChargeLimit took its backend with it, so each case needs a new one and a
    // new raw pointer.
    client = std::make_unique<FakeChargeLimitBackend>();
    backend = static_cast<FakeChargeLimitBackend*>(client.get());
    backend->offered = std::vector<std::int64_t>{85, 90};
    backend->current = 90;
    backend->accepts = c.accepts;
    backend->reportsAfterSet = c.readBack;
    ChargeLimit limit = make();
    EXPECT_FALSE(limit.setLimit(85));
    EXPECT_TRUE(logs.sink().contains("ChargeLimit", LogLevel::error, c.log));
  }
}

TEST_F(ChargeLimitTest, NoClientOrNoSetterGivesNotAvailable) {
  ChargeLimit none([] { return std::unique_ptr<ChargeLimitBackend>(); });
  EXPECT_TRUE(none.availableLimits().empty());
  EXPECT_EQ(none.currentLimit(), std::nullopt);
  EXPECT_FALSE(none.setLimit(100));

  backend->canSet = false;
  backend->offered = std::nullopt;
  ChargeLimit limit = make();
  EXPECT_TRUE(limit.availableLimits().empty());
  EXPECT_FALSE(limit.setLimit(100));
  EXPECT_TRUE(logs.sink().messages("ChargeLimit").empty());
}

}  // namespace
}  // namespace voltaro
