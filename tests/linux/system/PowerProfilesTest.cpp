/*
 * Runs the real power tool, the Switcher above it and the low power state observer against a
 * mocked power profiles daemon. The fixture's own client acts as a second party on the bus: it
 * sets profiles behind the tool's back and reads what the tool left. Turning low power mode on
 * stores the current profile in a state file, and turning it off restores that profile and deletes
 * the file. The last test drives a ManualLoop by hand to see the daemon's signal arrive as a
 * change callback.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Files.h"
#include "linux/process/PosixProcessRunner.h"
#include "linux/system/PowerProfiles.h"
#include "system/LowPowerHelper.h"
#include "system/LowPowerMode.h"
#include "testing/ManualLoop.h"
#include "tests/linux/system/PrivateSystemBus.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::TempHome;
using testing::waitFor;

// python3-dbusmock's power-profiles-daemon on a private system bus.
class PowerProfilesTest : public ::testing::Test {
 protected:
  // The bus comes up before the mock has claimed its name, so wait until a profile can be read;
  // without this the first calls of a test could fail.
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty());
    client = PowerProfilesClient::connect();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(waitFor([&] { return client->activeProfile().has_value(); }));
  }

  ProcessOutcome runTool(std::vector<std::string> arguments) {
    return runner.run(ProcessRequest{VOLTARO_POWER_TOOL_BINARY, std::move(arguments), true, false, 30});
  }

  TempHome home;
  // Needs home for its address file, so it is declared after it. The client comes later still and
  // is destroyed before the bus goes.
  testing::PrivateSystemBus bus{home.path(), "power_profiles_daemon"};
  std::unique_ptr<PowerProfilesClient> client;
  PosixProcessRunner runner;
};

TEST_F(PowerProfilesTest, ToolListsAndSwitchesTheMockedProfile) {
  EXPECT_EQ(client->profiles(), (std::vector<std::string>{"power-saver", "balanced", "performance"}));
  EXPECT_EQ(runTool({"-g"}).output, "System-wide power settings:\nCurrently in use:\n lowpowermode         0\n");
  EXPECT_TRUE(powerToolSupportsLowPowerMode(runner, VOLTARO_POWER_TOOL_BINARY));

  ASSERT_TRUE(client->setActiveProfile("performance").ok());
  // The tool runs as root: where it keeps the profile is built in, whatever
  // the environment says.
  const std::filesystem::path elsewhere = home.path() / "previous-profile";
  ::setenv("VOLTARO_POWER_TOOL_STATE_FILE", elsewhere.c_str(), 1);
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "1"}).succeeded());
  ::unsetenv("VOLTARO_POWER_TOOL_STATE_FILE");
  EXPECT_EQ(client->activeProfile(), "power-saver");
  EXPECT_EQ(readFile(VOLTARO_POWER_TOOL_STATE_FILE), "performance\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_EQ(runTool({"-g"}).output, "System-wide power settings:\nCurrently in use:\n lowpowermode         1\n");
  // Turning it on again keeps the profile to come back to.
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "1"}).succeeded());
  // Had the second switch-on stored the profile it found, this would come back to power-saver. The
  // file still says performance, and it is removed once used.
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "0"}).succeeded());
  EXPECT_EQ(client->activeProfile(), "performance");
  EXPECT_FALSE(std::filesystem::exists(VOLTARO_POWER_TOOL_STATE_FILE));

  // Nothing remembered: balanced.
  ASSERT_TRUE(client->setActiveProfile("power-saver").ok());
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "0"}).succeeded());
  EXPECT_EQ(client->activeProfile(), "balanced");
}

TEST_F(PowerProfilesTest, ToolRejectsOtherCommandLines) {
  // In turn: no arguments, a value other than 0 or 1, an unknown setting, and a surplus argument
  // after -g.
  for (std::vector<std::string> arguments :
       std::vector<std::vector<std::string>>{{}, {"-a", "lowpowermode", "2"}, {"-a", "sleep", "1"}, {"-g", "extra"}}) {
    EXPECT_EQ(runTool(arguments).exitStatus, 2);
  }
  // The mock's starting profile is still in place, so none of the rejected calls changed anything.
  EXPECT_EQ(client->activeProfile(), "balanced");
}

TEST_F(PowerProfilesTest, SwitcherRunsTheRealTool) {
  Switcher switcher(runner, VOLTARO_POWER_TOOL_BINARY, nullptr);
  EXPECT_TRUE(switcher.setLowPowerMode(true));
  EXPECT_EQ(client->activeProfile(), "power-saver");
  EXPECT_TRUE(switcher.setLowPowerMode(false));
  EXPECT_EQ(client->activeProfile(), "balanced");
}

TEST_F(PowerProfilesTest, LowPowerStateFollowsThePropertiesChangedSignal) {
  ManualLoop loop;
  // Observing alone must not call back: the count stays 0 until a profile really changes.
  PowerProfilesLowPowerState state(loop);
  EXPECT_FALSE(state.isLowPowerModeEnabled());
  int changes = 0;
  state.observeChanges([&] { ++changes; });
  loop.runUntilIdle();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(loop.pendingTasks(), 0u) << "nothing re-arms while the daemon is quiet";
  EXPECT_EQ(loop.watchCount(), 1u);

  // The signal arrives on the loop's watch; ours is the only thread.
  const auto deliver = [&](int wanted) {
    // The wanted count is cumulative: deliver(2) waits for the second change overall, not for two
    // more. Descriptors are marked ready first, since the loop runs a watch only after that.
    return waitFor([&] {
      loop.markReadyDescriptors();
      loop.runUntilIdle();
      return changes >= wanted;
    });
  };
  ASSERT_TRUE(client->setActiveProfile("power-saver").ok());
  ASSERT_TRUE(deliver(1));
  EXPECT_TRUE(state.isLowPowerModeEnabled());
  // Going from power-saver to performance is a change to off, although the new profile is not
  // balanced.
  ASSERT_TRUE(client->setActiveProfile("performance").ok());
  ASSERT_TRUE(deliver(2));
  EXPECT_FALSE(state.isLowPowerModeEnabled());
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace voltaro
