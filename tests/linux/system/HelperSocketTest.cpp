#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "linux/system/HelperSocketClient.h"
#include "testing/ManualLoop.h"
#include "tests/linux/system/ChildProcess.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::ChildProcess;
using testing::waitFor;
using testing::writeTextFile;

std::filesystem::path thisExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

// A real helper process serving a socket in a temporary folder, with a tool
// that records its arguments and exits with the status in "tool-status".
class HelperSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = home.path() / "tool";
    writeTextFile(tool, "#!/bin/sh\necho \"$@\" >> \"" + (home.path() / "tool-calls").string() +
                            "\"\n"
                            "exit $(cat \"" +
                            (home.path() / "tool-status").string() + "\" 2>/dev/null || echo 0)\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    battery = home.path() / "sys/BAT0";
    writeTextFile(battery / "type", "Battery\n");
    writeTextFile(battery / "charge_control_end_threshold", "100\n");
  }

  std::unique_ptr<ChildProcess> startHelper(const std::filesystem::path& client) {
    auto helper = std::make_unique<ChildProcess>(
        std::vector<std::string>{VOLTARO_TEST_HELPER, endpoint.socketPath.string(), client.string(), tool.string(),
                                 (home.path() / "sys").string()});
    EXPECT_TRUE(helper->started());
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(endpoint.socketPath); }));
    return helper;
  }

  HelperResult send(const HelperRequest& request) { return sendHelperRequest(endpoint, request, 10); }

  std::string toolCalls() { return readFile(home.path() / "tool-calls").value_or(""); }

  testing::TempHome home;
  std::filesystem::path tool;
  std::filesystem::path battery;
  HelperEndpoint endpoint{home.path() / "helper.sock", {}, {VOLTARO_TEST_HELPER, ::getuid()}};
};

TEST_F(HelperSocketTest, ServesTheExpectedClient) {
  auto helper = startHelper(thisExecutable());

  EXPECT_EQ(send(SetLowPowerModeRequest{true}), HelperResult(true));
  EXPECT_EQ(toolCalls(), "-a lowpowermode 1\n");
  writeTextFile(home.path() / "tool-status", "1\n");
  EXPECT_EQ(send(SetLowPowerModeRequest{false}), HelperResult(false));
  EXPECT_EQ(toolCalls(), "-a lowpowermode 1\n-a lowpowermode 0\n");

  EXPECT_EQ(send(SetChargeLimitRequest{80}), HelperResult(true));
  EXPECT_EQ(readFile(battery / "charge_control_end_threshold"), "80\n");
  EXPECT_EQ(send(SetChargeLimitRequest{81}), HelperResult(false));
  EXPECT_EQ(readFile(battery / "charge_control_end_threshold"), "80\n");
}

TEST_F(HelperSocketTest, DropsMalformedRequestsAndKeepsServing) {
  auto helper = startHelper(thisExecutable());
  const std::vector<std::vector<std::uint8_t>> malformed = {
      {0x01, 0x01, 0x00}, {0x07, 0x01}, {0x01}, std::vector<std::uint8_t>(4096, 0x01)};
  for (const auto& bytes : malformed) {
    SCOPED_TRACE(bytes.size());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, endpoint.socketPath.c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    std::uint8_t reply[8];
    EXPECT_EQ(::recv(fd, reply, sizeof reply, 0), 0);  // closed without an answer
    ::close(fd);
  }
  EXPECT_EQ(toolCalls(), "");
  EXPECT_EQ(send(SetLowPowerModeRequest{true}), HelperResult(true));
}

TEST_F(HelperSocketTest, AcceptsTheClientNamedThroughASymlink) {
  std::filesystem::path link = home.path() / "bin/VoltaroMac";
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(thisExecutable(), link);
  auto helper = startHelper(link);
  EXPECT_EQ(send(SetLowPowerModeRequest{true}), HelperResult(true));
}

TEST_F(HelperSocketTest, RefusesAWrongClient) {
  auto helper = startHelper("/usr/bin/VoltaroMac-elsewhere");
  HelperResult result = send(SetLowPowerModeRequest{true});
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(toolCalls(), "");
}

TEST_F(HelperSocketTest, ClientRefusesAHelperThatIsNotTheExpectedOne) {
  auto helper = startHelper(thisExecutable());
  struct Case {
    const char* name;
    PeerRule rule;
  };
  const Case cases[] = {
      {"not running as the expected user", {VOLTARO_TEST_HELPER, ::getuid() + 1}},
      {"another executable", {"/usr/bin/VoltaroMac", ::getuid()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HelperEndpoint other = endpoint;
    other.helperRule = c.rule;
    HelperResult result = sendHelperRequest(other, SetLowPowerModeRequest{true}, 10);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result).rfind("The helper is not trusted: ", 0), 0u);
  }
  EXPECT_EQ(toolCalls(), "");
}

TEST_F(HelperSocketTest, ConnectorRepliesOnTheLoopAndReportsAMissingHelper) {
  ManualLoop loop;
  SocketHelperConnector connector(loop, endpoint);
  auto connection = connector.connect([] {});
  std::optional<std::string> error;
  connection->setLowPowerMode(
      true, [](bool) { FAIL() << "no helper runs"; }, [&](const std::string& description) { error = description; });
  loop.runUntilIdle();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("Couldn't connect to the helper", 0), 0u);

  auto helper = startHelper(thisExecutable());
  std::optional<bool> reply;
  connection->setLowPowerMode(
      true, [&](bool value) { reply = value; }, [](const std::string&) {});
  EXPECT_FALSE(reply.has_value());  // never inside the call
  loop.runUntilDelivered([&] { return reply.has_value(); });
  EXPECT_EQ(reply, true);
  EXPECT_EQ(loop.watchCount(), 0u);
  EXPECT_EQ(loop.pendingTasks(), 0u) << "the time limit goes with the reply";

  // Invalidated: the answer to a request in flight is dropped.
  reply.reset();
  connection->setLowPowerMode(
      true, [&](bool value) { reply = value; }, [](const std::string&) {});
  connection->invalidate();
  EXPECT_TRUE(loop.runUntilDelivered([&] { return loop.watchCount() == 0; }));
  EXPECT_FALSE(reply.has_value());
}

}  // namespace
}  // namespace voltaro
