/*
 * Drives an accessory read from start to finish with a fake process runner and a manually advanced
 * loop, so no real tool runs and time moves on demand. The tests script an answer for each tool,
 * run the loop until idle, then compare the combined list, the recorded requests and the captured
 * log. Together they pin down that the profiler report decides which accessories exist, while the
 * power manager listing merely adds levels. A failed profiler therefore means no result, and a
 * failed power manager just means fewer levels.
 */
#include "accessories/MacAccessories.h"

#include <gtest/gtest.h>

#include "AccessoryFixtures.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeProcessRunner.h"

namespace voltaro {
namespace {

using Kind = Accessory::Kind;

constexpr const char* kProfiler = "/usr/sbin/system_profiler";
constexpr const char* kPowerManager = "/usr/bin/pmset";

// A present status stands for a normal exit; the signal case in ToolFailures leaves it empty
// instead.
ProcessOutcome exited(int status, std::string output = {}) { return ProcessOutcome{std::nullopt, status, std::move(output), false}; }

class MacAccessoriesTest : public ::testing::Test {
 protected:
  // Runs one read to its end on the manual loop.
  MacAccessories::Result readOnce() {
    // Two optionals are nested here: the outer one tells whether the callback ran, the inner one
    // whether the read had a result. A read that fails still fills the outer one.
    std::optional<MacAccessories::Result> received;
    accessories_.read([&](MacAccessories::Result result) { received = std::move(result); });
    EXPECT_FALSE(received) << "handed back on the loop, never inside read()";
    // The tools run and the callback fires in here, so the callback's reference to the local stays
    // valid until it has been used.
    loop_.runUntilIdle();
    EXPECT_TRUE(received);
    // If the callback did not run, this looks like a read without a result, but the expectation
    // above has already failed the test.
    return received.value_or(std::nullopt);
  }

  ManualLoop loop_;
  FakeProcessRunner runner_;
  // Built from the loop and the runner, so both must be declared above it: members are constructed
  // in this order and destroyed in reverse.
  MacAccessories accessories_{loop_, runner_};
  ScopedLogCapture log_;
};

TEST_F(MacAccessoriesTest, RunsBothToolsWithTheirExactCommandLines) {
  runner_.answerOutput(kProfiler, testing::accessoryFixture("profiler-desk.json"));
  runner_.answerOutput(kPowerManager, testing::accessoryFixture("accps-desk.xml"));
  ASSERT_TRUE(readOnce());
  // The order of the requests matters below: the profiler comes first, the power manager second.
  const auto requests = runner_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].executable, kProfiler);
  EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"SPBluetoothDataType", "-json"}));
  EXPECT_EQ(requests[1].executable, kPowerManager);
  EXPECT_EQ(requests[1].arguments, (std::vector<std::string>{"-g", "accps", "-xml"}));
  for (const auto& request : requests) {
    EXPECT_TRUE(request.capturesOutput);
    EXPECT_TRUE(request.capturesErrors);
    EXPECT_EQ(request.timeoutSeconds, 10.0);
  }
}

TEST_F(MacAccessoriesTest, CombinesTheRecordedOutputsSortedByName) {
  runner_.answerOutput(kProfiler, testing::accessoryFixture("profiler-desk.json"));
  runner_.answerOutput(kPowerManager, testing::accessoryFixture("accps-desk.xml"));
  // The keyboard, mouse, trackpad and controller bring their levels from the profiler report. The
  // speaker's 70 and the AirPods' 80, 75 and 43 are filled in from the power manager listing.
  const std::vector<Accessory> expected = {
      {"Desk Speaker", Kind::speaker, 70},
      {"Jordan’s AirPods Pro", Kind::headphones, std::nullopt, 80, 75, 43},
      {"Magic Keyboard with Touch ID", Kind::keyboard, 85},
      {"Magic Mouse", Kind::mouse, 100},
      {"Magic Trackpad", Kind::trackpad, 100},
      {"Xbox Wireless Controller", Kind::gameController, 5},
  };
  EXPECT_EQ(readOnce(), expected);
  EXPECT_TRUE(log_.sink().messages("MacAccessories").empty());
}

// One level of any sort is enough to keep the listing out. Buds already has a case level of 60, so
// its 9 of 10 is ignored and the main level stays empty; Pad has none and gets 90.
TEST_F(MacAccessoriesTest, ListingOnlyFillsAccessoriesWithoutAnyLevel) {
  runner_.answerOutput(kProfiler, R"({"SPBluetoothDataType":[{"device_connected":[
      {"Buds":{"device_minorType":"Headphones","device_batteryLevelCase":"60%"}},
      {"Pad":{"device_minorType":"Trackpad"}}]}]})");
  const auto entry = [](const std::string& name) {
    return "<plist><dict><key>Type</key><string>Accessory Source</string><key>Name</key><string>" + name +
           "</string><key>Current Capacity</key><integer>9</integer><key>Max Capacity</key><integer>10</integer>"
           "</dict></plist>";
  };
  runner_.answerOutput(kPowerManager, entry("Buds") + entry("Pad"));
  const std::vector<Accessory> expected = {
      {"Buds", Kind::headphones, std::nullopt, std::nullopt, std::nullopt, 60},
      {"Pad", Kind::trackpad, 90},
  };
  EXPECT_EQ(readOnce(), expected);
}

// Digits compare as numbers and case is ignored: plain text order would put "keyboard 10" before
// "Keyboard 2", and byte order would put it after "Mouse". The two mice sit under different
// controllers, which also shows that the lists of all controllers are joined. The power manager
// has no answer here, so the levels are the report's own.
TEST_F(MacAccessoriesTest, SortsNaturallyAndKeepsEqualNamesInReportOrder) {
  runner_.answerOutput(kProfiler, R"({"SPBluetoothDataType":[{"device_connected":[
      {"keyboard 10":{"device_batteryLevelMain":"1%"}},
      {"Keyboard 2":{"device_batteryLevelMain":"2%"}},
      {"Mouse":{"device_batteryLevelMain":"3%"}}]},
      {"device_connected":[{"Mouse":{"device_batteryLevelMain":"4%"}}]}]})");
  const auto result = readOnce();
  ASSERT_TRUE(result);
  std::vector<std::pair<std::string, std::int64_t>> order;
  // -1 lies outside the range of real levels, so a lost level would show up as a mismatch.
  for (const auto& accessory : *result) order.emplace_back(accessory.name, accessory.level.value_or(-1));
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"Keyboard 2", 2}, {"keyboard 10", 1}, {"Mouse", 3}, {"Mouse", 4}}));
}

// Each row pairs one outcome per tool with the expected result and the exact log lines. Failures
// to launch or finish are logged, while output that was delivered but holds nothing usable, such
// as a report without controllers or a garbage listing, passes silently.
TEST_F(MacAccessoriesTest, ToolFailures) {
  struct Case {
    std::string label;
    std::optional<ProcessOutcome> profiler;  // none: cannot be launched
    std::optional<ProcessOutcome> powerManager;
    MacAccessories::Result expected;
    std::vector<std::string> log;
  };
  const std::string oneMouse = R"({"SPBluetoothDataType":[{"device_connected":[{"Mouse":{"device_minorType":"Mouse"}}]}]})";
  const std::string listing = "<plist><dict><key>Type</key><string>Accessory Source</string><key>Name</key>"
                              "<string>Mouse</string><key>Current Capacity</key><integer>1</integer>"
                              "<key>Max Capacity</key><integer>2</integer></dict></plist>";
  // The listing reports 1 of 2, hence 50. Whether that level appears tells if the listing was
  // used.
  const std::vector<Accessory> withLevel = {{"Mouse", Kind::mouse, 50}};
  const std::vector<Accessory> withoutLevel = {{"Mouse", Kind::mouse}};
  // Status 0 and a complete report, yet the outcome must be rejected: being stopped outweighs a
  // good exit status, since the output may be cut off.
  ProcessOutcome stopped = exited(0, oneMouse);
  stopped.wasStopped = true;
  ProcessOutcome saysWhy = exited(1);
  // Of these two lines the log is expected to quote just the last, in place of the exit status.
  saysWhy.errorOutput = "voltaro-bt-profiler: starting\nvoltaro-bt-profiler: cannot connect to the system bus\n";
  const Case cases[] = {
      {"both work", exited(0, oneMouse), exited(0, listing), withLevel, {}},
      {"profiler missing",
       std::nullopt,
       exited(0, listing),
       std::nullopt,
       {"Couldn't run /usr/sbin/system_profiler: No such file or directory"}},
      {"profiler exits non-zero",
       exited(1, oneMouse),
       exited(0, listing),
       std::nullopt,
       {"Couldn't read the accessories with /usr/sbin/system_profiler: it exited with status 1"}},
      {"profiler says why it failed",
       saysWhy,
       exited(0, listing),
       std::nullopt,
       {"Couldn't read the accessories with /usr/sbin/system_profiler: "
        "voltaro-bt-profiler: cannot connect to the system bus"}},
      {"profiler stopped at the limit",
       stopped,
       exited(0, listing),
       std::nullopt,
       {"Couldn't read the accessories with /usr/sbin/system_profiler: "
        "it was stopped after running too long or writing too much"}},
      {"profiler killed by a signal",
       ProcessOutcome{std::nullopt, std::nullopt, oneMouse, false},
       exited(0, listing),
       std::nullopt,
       {"Couldn't read the accessories with /usr/sbin/system_profiler: it ended by a signal"}},
      {"no controllers",
       exited(0, testing::accessoryFixture("profiler-no-controllers.json")),
       exited(0, listing),
       std::nullopt,
       {}},
      {"no connected device",
       exited(0, testing::accessoryFixture("profiler-no-devices.json")),
       exited(0, listing),
       std::vector<Accessory>{},
       {}},
      {"power manager missing",
       exited(0, oneMouse),
       std::nullopt,
       withoutLevel,
       {"Couldn't run /usr/bin/pmset: No such file or directory"}},
      {"power manager exits non-zero",
       exited(0, oneMouse),
       exited(2, listing),
       withoutLevel,
       {"Couldn't read the accessories with /usr/bin/pmset: it exited with status 2"}},
      {"power manager writes garbage", exited(0, oneMouse), exited(0, "\xff\xfe</plist>garbage"), withoutLevel, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The fixture object is shared by all rows, so answers and requests must be dropped first.
    // Otherwise a row with a missing tool would reuse the previous answer, and the count of two
    // requests would grow.
    runner_.reset();
    if (c.profiler) runner_.answer(kProfiler, *c.profiler);
    if (c.powerManager) runner_.answer(kPowerManager, *c.powerManager);
    log_.sink().clear();
    EXPECT_EQ(readOnce(), c.expected);
    // Holds even for the rows where the profiler fails and the listing can no longer change the
    // result.
    EXPECT_EQ(runner_.requests().size(), 2u) << "both tools always run";
    EXPECT_EQ(log_.sink().messages("MacAccessories"), c.log);
    for (const auto& record : log_.sink().records()) EXPECT_EQ(record.level, LogLevel::error);
  }
}

TEST_F(MacAccessoriesTest, TheLoopStaysFreeWhileAReadRuns) {
  runner_.answerOutput(kProfiler, testing::accessoryFixture("profiler-no-devices.json"));
  // Must be set before read(), so that the work is still waiting while the loop is advanced.
  loop_.holdBackgroundWork(true);
  std::optional<MacAccessories::Result> received;
  accessories_.read([&](MacAccessories::Result result) { received = std::move(result); });
  bool ranMeanwhile = false;
  // Due after 1, well within the advance of 5, so it runs unless the pending read blocks the loop.
  loop_.post([&] { ranMeanwhile = true; }, 1);
  loop_.advance(5);
  EXPECT_TRUE(ranMeanwhile);
  EXPECT_FALSE(received);
  EXPECT_TRUE(runner_.requests().empty()) << "the tools run in the background work";
  // Releasing the work is not enough by itself; the loop has to run again to carry the result back
  // to the callback.
  loop_.holdBackgroundWork(false);
  loop_.runUntilIdle();
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, std::vector<Accessory>{});
}

}  // namespace
}  // namespace voltaro
