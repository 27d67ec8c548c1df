#include "linux/system/PowerProfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/ManualLoop.h"
#include "linux/process/PosixProcessRunner.h"
#include "system/LowPowerHelper.h"
#include "system/LowPowerMode.h"
#include "tests/linux/system/ChildProcess.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::ChildProcess;
using testing::TempHome;
using testing::waitFor;

// A private bus standing in for the system bus, with python3-dbusmock's
// power-profiles-daemon on it, for the lifetime of the fixture.
class PowerProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path addressFile = home.path() / "bus-address";
    int fd = ::open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, fd);
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return readFile(addressFile).value_or("").find('\n') != std::string::npos; }));
    std::string address = *readFile(addressFile);
    address.pop_back();
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    ::setenv("VOLTARO_POWER_TOOL_STATE_FILE", (home.path() / "previous-profile").c_str(), 1);
    daemon = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", "-m", "dbusmock", "--template", "power_profiles_daemon"});
    client = PowerProfilesClient::connect();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(waitFor([&] { return client->activeProfile().has_value(); }));
  }

  void TearDown() override {
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    ::unsetenv("VOLTARO_POWER_TOOL_STATE_FILE");
  }

  ProcessOutcome runTool(std::vector<std::string> arguments) {
    return runner.run(ProcessRequest{VOLTARO_POWER_TOOL_BINARY, std::move(arguments), true, false, 30});
  }

  TempHome home;
  std::unique_ptr<ChildProcess> bus;
  std::unique_ptr<ChildProcess> daemon;
  std::unique_ptr<PowerProfilesClient> client;
  PosixProcessRunner runner;
};

TEST_F(PowerProfilesTest, ToolListsAndSwitchesTheMockedProfile) {
  EXPECT_EQ(client->profiles(), (std::vector<std::string>{"power-saver", "balanced", "performance"}));
  EXPECT_EQ(runTool({"-g"}).output, "System-wide power settings:\nCurrently in use:\n lowpowermode         0\n");
  EXPECT_TRUE(powerToolSupportsLowPowerMode(runner, VOLTARO_POWER_TOOL_BINARY));

  ASSERT_TRUE(client->setActiveProfile("performance").ok());
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "1"}).succeeded());
  EXPECT_EQ(client->activeProfile(), "power-saver");
  EXPECT_EQ(runTool({"-g"}).output, "System-wide power settings:\nCurrently in use:\n lowpowermode         1\n");
  // Turning it on again keeps the profile to come back to.
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "1"}).succeeded());
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "0"}).succeeded());
  EXPECT_EQ(client->activeProfile(), "performance");

  // Nothing remembered: balanced.
  ASSERT_TRUE(client->setActiveProfile("power-saver").ok());
  EXPECT_TRUE(runTool({"-a", "lowpowermode", "0"}).succeeded());
  EXPECT_EQ(client->activeProfile(), "balanced");
}

TEST_F(PowerProfilesTest, ToolRejectsOtherCommandLines) {
  for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
           {}, {"-a", "lowpowermode", "2"}, {"-a", "sleep", "1"}, {"-g", "extra"}}) {
    EXPECT_EQ(runTool(arguments).exitStatus, 64);
  }
  EXPECT_EQ(client->activeProfile(), "balanced");
}

TEST_F(PowerProfilesTest, SwitcherRunsTheRealTool) {
  Switcher switcher(runner, VOLTARO_POWER_TOOL_BINARY, nullptr);
  EXPECT_TRUE(switcher.setLowPowerMode(true));
  EXPECT_EQ(client->activeProfile(), "power-saver");
  EXPECT_TRUE(switcher.setLowPowerMode(false));
  EXPECT_EQ(client->activeProfile(), "balanced");
}

TEST_F(PowerProfilesTest, LowPowerStateFollowsTheActiveProfile) {
  ManualLoop loop;
  PowerProfilesLowPowerState state(loop, 5);
  EXPECT_FALSE(state.isLowPowerModeEnabled());
  int changes = 0;
  state.observeChanges([&] {
    ++changes;
    loop.holdBackgroundWork(true);  // stop the next wait once the change is seen
  });
  loop.holdBackgroundWork(true);
  ASSERT_TRUE(client->setActiveProfile("power-saver").ok());
  loop.holdBackgroundWork(false);
  loop.runUntilIdle();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(state.isLowPowerModeEnabled());
}

}  // namespace
}  // namespace voltaro
