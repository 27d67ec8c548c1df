/*
 * Checks the helper's side of switching: the byte messages, then the Switcher that carries them
 * out by running a tool for Low Power Mode or writing to the charge-limit backend.
 * answerHelperRequest ties the two together: it decodes a request, lets the Switcher act and
 * encodes the result, with nullopt for bytes that do not decode.
 */
#include <gtest/gtest.h>

#include "system/HelperProtocol.h"
#include "system/LowPowerHelper.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeChargeLimitBackend.h"
#include "tests/system/RecordingProcessRunner.h"

namespace voltaro {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakeChargeLimitBackend;
using testing::RecordingProcessRunner;

TEST(HelperProtocolTest, EncodesTheDocumentedBytes) {
  EXPECT_EQ(encodeHelperRequest(SetLowPowerModeRequest{true}), (Bytes{0x01, 0x01}));
  EXPECT_EQ(encodeHelperRequest(SetLowPowerModeRequest{false}), (Bytes{0x01, 0x00}));
  // 80 is 0x50; the first byte names the kind of request and the second carries its value.
  EXPECT_EQ(encodeHelperRequest(SetChargeLimitRequest{80}), (Bytes{0x02, 0x50}));
  EXPECT_EQ(encodeHelperReply(true), Bytes{0x01});
  EXPECT_EQ(encodeHelperReply(false), Bytes{0x00});
}

TEST(HelperProtocolTest, DecodesOnlyWellFormedMessages) {
  struct Case {
    Bytes bytes;
    std::optional<HelperRequest> expected;
  };
  // A message is exactly two bytes. The switch value must be 0 or 1, and a limit must lie in 1 to
  // 100, so 0x64 (100) passes and 0x65 (101) does not.
  const Case cases[] = {
      {{0x01, 0x01}, SetLowPowerModeRequest{true}},
      {{0x01, 0x00}, SetLowPowerModeRequest{false}},
      {{0x02, 0x01}, SetChargeLimitRequest{1}},
      {{0x02, 0x64}, SetChargeLimitRequest{100}},
      {{}, std::nullopt},
      {{0x01}, std::nullopt},
      {{0x01, 0x01, 0x00}, std::nullopt},
      {{0x01, 0x02}, std::nullopt},
      {{0x02, 0x00}, std::nullopt},
      {{0x02, 0x65}, std::nullopt},
      {{0x00, 0x01}, std::nullopt},
      {{0x03, 0x01}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(decodeHelperRequest(c.bytes), c.expected);
  }
  EXPECT_EQ(decodeHelperReply(Bytes{0x01}), true);
  EXPECT_EQ(decodeHelperReply(Bytes{0x00}), false);
  EXPECT_EQ(decodeHelperReply(Bytes{0x02}), std::nullopt);
  EXPECT_EQ(decodeHelperReply(Bytes{0x01, 0x01}), std::nullopt);
}

class SwitcherTest : public ::testing::Test {
 protected:
  RecordingProcessRunner runner;
  FakeChargeLimitBackend chargeLimit;
  // Declared after the runner and the backend it is built from, because members are initialised in
  // declaration order.
  Switcher switcher{runner, "/usr/libexec/tool", &chargeLimit};
  ScopedLogCapture logs;
};

TEST_F(SwitcherTest, RunsTheToolAndRepliesTrueOnlyOnStatusZero) {
  struct Case {
    bool on;
    ProcessOutcome outcome;
    bool expected;
    const char* log;
  };
  // A missing exit status counts as failure just like a status of 1.
  const Case cases[] = {
      {true, {std::nullopt, 0, ""}, true, "Low Power Mode on: done"},
      {false, {std::nullopt, 0, ""}, true, "Low Power Mode off: done"},
      {true, {std::nullopt, 1, ""}, false, "Low Power Mode on: failed"},
      {true, {std::nullopt, std::nullopt, ""}, false, "Low Power Mode on: failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    // The runner is shared by the cases, so the list is emptied to let each one check for exactly
    // one run.
    runner.requests.clear();
    runner.outcome = c.outcome;
    EXPECT_EQ(switcher.setLowPowerMode(c.on), c.expected);
    ASSERT_EQ(runner.requests.size(), 1u);
    EXPECT_EQ(runner.requests[0].executable, "/usr/libexec/tool");
    EXPECT_EQ(runner.requests[0].arguments, (std::vector<std::string>{"-a", "lowpowermode", c.on ? "1" : "0"}));
    EXPECT_FALSE(runner.requests[0].capturesOutput);
    EXPECT_FALSE(runner.requests[0].discardsErrors);
    EXPECT_TRUE(logs.sink().contains("LowPowerHelper", LogLevel::defaultLevel, c.log));
  }
}

TEST_F(SwitcherTest, LaunchFailureRepliesFalse) {
  runner.outcome = {"No such file or directory", std::nullopt, ""};
  EXPECT_FALSE(switcher.setLowPowerMode(true));
  EXPECT_TRUE(logs.sink().contains("LowPowerHelper", LogLevel::error, "Couldn't run pmset: No such file or directory"));
}

TEST_F(SwitcherTest, WritesOnlyOfferedChargeLimitsOrNone) {
  chargeLimit.offered = std::vector<std::int64_t>{50, 80};
  EXPECT_TRUE(switcher.setChargeLimit(80));
  EXPECT_TRUE(switcher.setChargeLimit(100));
  // 70 is not offered, so it never reaches the backend; 50 below is offered, but the backend
  // refuses it.
  EXPECT_FALSE(switcher.setChargeLimit(70));
  EXPECT_EQ(chargeLimit.written, (std::vector<std::uint8_t>{80, 100}));
  chargeLimit.accepts = false;
  EXPECT_FALSE(switcher.setChargeLimit(50));

  Switcher without(runner, "/usr/libexec/tool", nullptr);
  // Without a backend even 100, which needs no offer, is refused.
  EXPECT_FALSE(without.setChargeLimit(100));
}

TEST_F(SwitcherTest, AnswersRequestsAndRejectsMalformedOnes) {
  EXPECT_EQ(answerHelperRequest(switcher, Bytes{0x01, 0x01}), Bytes{0x01});
  runner.outcome = {std::nullopt, 3, ""};
  EXPECT_EQ(answerHelperRequest(switcher, Bytes{0x01, 0x00}), Bytes{0x00});
  chargeLimit.offered = std::vector<std::int64_t>{85};
  EXPECT_EQ(answerHelperRequest(switcher, Bytes{0x02, 85}), Bytes{0x01});
  EXPECT_EQ(answerHelperRequest(switcher, Bytes{0x09, 0x01}), std::nullopt);
  // These 64 bytes begin like a valid request, 0x01 0x01, but the length rules them out.
  EXPECT_EQ(answerHelperRequest(switcher, Bytes(64, 0x01)), std::nullopt);
  // Only the two Low Power Mode requests ran the tool; the charge limit went to the backend and
  // the malformed ones went nowhere.
  EXPECT_EQ(runner.requests.size(), 2u);
}

}  // namespace
}  // namespace voltaro
