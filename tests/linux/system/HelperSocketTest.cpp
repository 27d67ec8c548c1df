/*
 * Starts the real helper program and talks to it over its Unix socket, to check whom it serves,
 * whom it refuses and what it then does. SetUp prepares a recording tool, a small battery folder
 * and a mock login session; startHelper comes after that and returns once the socket file is
 * there. Requests go through sendHelperRequest, through SocketHelperConnector or over a bare
 * socket, and the file written by the tool shows whether a request had an effect. ConnectThenExec
 * covers the cases where the process that connected is not the one that asks.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "linux/system/HelperSocketClient.h"
#include "testing/ManualLoop.h"
#include "tests/linux/system/ChildProcess.h"
#include "tests/linux/system/FakeLogind.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::ChildProcess;
using testing::waitFor;
using testing::writeTextFile;

// The kernel's link is already resolved, so this is the real path of the test program, which is
// the client most tests tell the helper to expect.
std::filesystem::path thisExecutable() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Gives an empty path when the process is gone or cannot be read, so a caller that polls sees a
// mismatch and not an exception.
std::filesystem::path executableOf(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
}

sockaddr_un addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  return address;
}

// A forked child that connects a socket it shares with the test, then, once
// told, replaces itself with another program. The helper's peer (the process
// that connected) and the one that sends (the test) are then different.
class ConnectThenExec {
 public:
  ConnectThenExec(int socket, const std::filesystem::path& helperSocket, const std::filesystem::path& program,
                  bool execAtOnce)
      : program_(program) {
    // The address, the path and argv are made before the fork, because the child may not allocate
    // memory.
    const sockaddr_un address = addressOf(helperSocket);
    int connected[2];
    int go[2];
    if (::pipe(connected) != 0 || ::pipe(go) != 0) return;
    const std::string path = program.string();
    // The program gets "30" as its one argument, which suits sleep: it stays alive long enough for
    // the test.
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {  // only async-signal-safe calls from here on
      // The peer credentials of a Unix socket are taken at connect, so the helper sees the child's
      // process id although the parent holds the same socket and sends on it.
      if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(1);
      char byte = 1;
      if (::write(connected[1], &byte, 1) != 1) ::_exit(1);
      // Without execAtOnce the child waits here, still running the test's own executable, until
      // becomesTheProgram writes its byte.
      if (!execAtOnce && ::read(go[0], &byte, 1) != 1) ::_exit(1);
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::close(connected[1]);
    ::close(go[0]);
    char byte = 0;
    // The parent has closed its write end by now, so a child that fails before reporting makes
    // this read return 0 instead of blocking forever.
    isConnected_ = pid_ > 0 && ::read(connected[0], &byte, 1) == 1;
    ::close(connected[0]);
    go_ = go[1];
  }
  // SIGKILL ends the child whether it still waits for its byte or already runs the program.
  ~ConnectThenExec() {
    if (go_ >= 0) ::close(go_);
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ConnectThenExec(const ConnectThenExec&) = delete;
  ConnectThenExec& operator=(const ConnectThenExec&) = delete;

  bool isConnected() const { return isConnected_; }
  // Lets the child exec (when it waits for that) and waits until it runs the program.
  bool becomesTheProgram() {
    // A child told to exec at once never reads this byte, which then just stays in the pipe.
    if (go_ >= 0) {
      char byte = 1;
      if (::write(go_, &byte, 1) != 1) return false;
    }
    // The kernel reports the resolved executable, so program_ has to be a canonical path for this
    // to come true.
    return waitFor([&] { return executableOf(pid_) == program_; });
  }

 private:
  std::filesystem::path program_;
  pid_t pid_ = -1;
  int go_ = -1;
  bool isConnected_ = false;
};

// A real helper process serving a socket in a temporary folder, with a tool
// that records its arguments and exits with the status in "tool-status".
class HelperSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = home.path() / "tool";
    // Each call appends one line with its arguments. The exit status is read anew every time, so a
    // test can change it while the helper runs; without the file it is 0.
    writeTextFile(tool, "#!/bin/sh\necho \"$@\" >> \"" + (home.path() / "tool-calls").string() +
                            "\"\n"
                            "exit $(cat \"" +
                            (home.path() / "tool-status").string() + "\" 2>/dev/null || echo 0)\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    battery = home.path() / "sys/BAT0";
    writeTextFile(battery / "type", "Battery\n");
    writeTextFile(battery / "charge_control_end_threshold", "100\n");
    ASSERT_TRUE(logind.started());
    // The helper serves a user who has an active session, so the user running the test gets one
    // here.
    ASSERT_TRUE(logind.addSession("c1", ::getuid(), true));
  }

  // A socket of the test's own, for a child to connect.
  struct Socket {
    // A sequenced packet socket keeps message borders, so one send is one request. Close-on-exec
    // drops the child's copy once it execs, and the connection then lives on through the test's
    // copy alone.
    Socket() : fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {}
    ~Socket() { ::close(fd); }
    int fd;
  };
  // Sends a request on `socket`; the reply, or none when the helper closed it unanswered.
  static std::optional<bool> askOn(int socket, const HelperRequest& request) {
    const auto bytes = encodeHelperRequest(request);
    // The helper may have closed the connection already; MSG_NOSIGNAL turns that into an error
    // here instead of a SIGPIPE that ends the test program.
    if (::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      return std::nullopt;
    }
    std::uint8_t reply[8];
    const ssize_t length = ::recv(socket, reply, sizeof reply, 0);
    // A closed connection gives 0 and an error gives a negative length; both count as no reply,
    // which is not the same as a reply of false.
    if (length <= 0) return std::nullopt;
    return decodeHelperReply(std::span(reply, static_cast<std::size_t>(length)));
  }

  // Its log lines go to `logFd` when given.
  std::unique_ptr<ChildProcess> startHelper(const std::filesystem::path& client, int logFd = -1) {
    auto helper = std::make_unique<ChildProcess>(
        std::vector<std::string>{VOLTARO_TEST_HELPER, endpoint.socketPath.string(), client.string(), tool.string(),
                                 (home.path() / "sys").string()},
        -1, logFd);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(helper->started());
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(endpoint.socketPath); }));
    return helper;
  }

  HelperResult send(const HelperRequest& request) { return sendHelperRequest(endpoint, request, 10); }

  // The file appears with the first call, so an empty string means the tool has not run.
  std::string toolCalls() { return readFile(home.path() / "tool-calls").value_or(""); }

  // Declared first because logind and endpoint are built from its path; being destroyed in reverse
  // order, the folder also outlives them.
  testing::TempHome home;
  testing::FakeLogind logind{home.path()};
  std::filesystem::path tool;
  std::filesystem::path battery;
  // The last part is what the client demands of the helper: its executable and the user it runs
  // as.
  HelperEndpoint endpoint{home.path() / "helper.sock", {}, {VOLTARO_TEST_HELPER, ::getuid()}};
};

TEST_F(HelperSocketTest, ServesTheExpectedClient) {
  auto helper = startHelper(thisExecutable());

  EXPECT_EQ(send(SetLowPowerModeRequest{true}), HelperResult(true));
  EXPECT_EQ(toolCalls(), "-a lowpowermode 1\n");
  // From here on the tool fails. It is still called, and its status comes back as a reply of
  // false, not as an error.
  writeTextFile(home.path() / "tool-status", "1\n");
  EXPECT_EQ(send(SetLowPowerModeRequest{false}), HelperResult(false));
  EXPECT_EQ(toolCalls(), "-a lowpowermode 1\n-a lowpowermode 0\n");

  // The tool still exits with 1, yet this succeeds: the limit is written straight to the battery's
  // file without the tool.
  EXPECT_EQ(send(SetChargeLimitRequest{80}), HelperResult(true));
  EXPECT_EQ(readFile(battery / "charge_control_end_threshold"), "80\n");
  // 81 is turned down with a reply of false, and the file keeps the 80 from before.
  EXPECT_EQ(send(SetChargeLimitRequest{81}), HelperResult(false));
  EXPECT_EQ(readFile(battery / "charge_control_end_threshold"), "80\n");
}

TEST_F(HelperSocketTest, DropsMalformedRequestsAndKeepsServing) {
  auto helper = startHelper(thisExecutable());
  // Messages of a wrong size or content, up to one of 4096 bytes. Each goes over a connection of
  // its own, as the helper closes it afterwards.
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
    // 0 is an orderly close; a helper that had hung would block this call, and a reply would give
    // a positive length.
    EXPECT_EQ(::recv(fd, reply, sizeof reply, 0), 0);  // closed without an answer
    ::close(fd);
  }
  EXPECT_EQ(toolCalls(), "");
  // The same helper process is still there and serves a proper request.
  EXPECT_EQ(send(SetLowPowerModeRequest{true}), HelperResult(true));
}

TEST_F(HelperSocketTest, AcceptsTheClientNamedThroughASymlink) {
  std::filesystem::path link = home.path() / "bin/VoltaroMac";
  std::filesystem::create_directories(link.parent_path());
  // The helper is told the link but sees the resolved executable of its client, so it has to
  // resolve the link before it compares the two.
  std::filesystem::create_symlink(thisExecutable(), link);
  auto helper = startHelper(link);
  EXPECT_EQ(send(SetLowPowerModeRequest{true}), HelperResult(true));
}

TEST_F(HelperSocketTest, RefusesAWrongClient) {
  auto helper = startHelper("/usr/bin/VoltaroMac-elsewhere");
  HelperResult result = send(SetLowPowerModeRequest{true});
  // A string is an error and a bool is the helper's answer, so this tells a refusal apart from a
  // request that was served and failed.
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(toolCalls(), "");
}

// The socket is open to every local user: a flood of refused connections
// leaves a few lines in the journal, not one each.
TEST_F(HelperSocketTest, AFloodOfRefusedClientsIsAFewLines) {
  const std::filesystem::path log = home.path() / "helper.log";
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(logFd, 0);
  auto helper = startHelper("/usr/bin/VoltaroMac-elsewhere", logFd);
  ::close(logFd);
  const sockaddr_un address = addressOf(endpoint.socketPath);
  // Each round waits until the helper has closed the connection, so the 300 refusals come one
  // after another and the backlog does not fill up.
  for (int i = 0; i < 300; ++i) {
    Socket client;
    ASSERT_EQ(::connect(client.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::uint8_t byte = 0;
    ASSERT_EQ(::recv(client.fd, &byte, 1, 0), 0) << "closed once refused";
  }
  const std::string lines = readFile(log).value_or("");
  std::size_t refusals = 0;
  // Each search starts one character past the last match, which makes this a count of the matching
  // lines.
  for (std::size_t at = lines.find("Couldn't accept a client"); at != std::string::npos;
       at = lines.find("Couldn't accept a client", at + 1)) {
    ++refusals;
  }
  // 300 refused connections leave exactly five lines, so the number of lines does not grow with
  // the number of attempts.
  EXPECT_EQ(refusals, 5u) << lines;
  EXPECT_TRUE(std::holds_alternative<std::string>(send(SetLowPowerModeRequest{false}))) << "still answers";
}

// The connecting process execs the allowed program while another process
// holding the same socket asks: the executable check passes, so only the
// session of the user who asks can refuse it.
TEST_F(HelperSocketTest, ARaceToTheAllowedProgramIsServedOnlyForAUserAtThisComputer) {
  // Resolved first, since /bin is itself a link on many systems and the comparison is with the
  // kernel's resolved path.
  const std::filesystem::path allowed = std::filesystem::canonical("/bin/sleep");
  auto helper = startHelper(allowed);
  struct Case {
    const char* name;
    bool sessionActive;
    std::optional<bool> reply;
  };
  const Case cases[] = {
      {"no active session: refused", false, std::nullopt},
      {"the user is at this computer", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in both cases, so neither depends on the state that SetUp or the case before left
    // behind.
    ASSERT_TRUE(logind.setFlag("c1", "Active", c.sessionActive));
    // Held still, the helper accepts only after the exec: the executable it sees is the allowed one.
    ASSERT_EQ(::kill(helper->pid(), SIGSTOP), 0);
    // Should a check below fail while the helper is stopped, ChildProcess still gets rid of it,
    // because it sends SIGCONT after SIGTERM.
    Socket socket;
    ConnectThenExec racer(socket.fd, endpoint.socketPath, allowed, true);
    // The connect succeeds although the helper is stopped: the kernel completes it and leaves the
    // connection in the listener's queue.
    ASSERT_TRUE(racer.isConnected());
    ASSERT_TRUE(racer.becomesTheProgram());
    // By now the child runs the allowed program, and the helper takes the waiting connection.
    ASSERT_EQ(::kill(helper->pid(), SIGCONT), 0);
    EXPECT_EQ(askOn(socket.fd, SetLowPowerModeRequest{true}), c.reply);
  }
  // One line for two cases: the refused request never got as far as the tool.
  EXPECT_EQ(toolCalls(), "-a lowpowermode 1\n");
}

TEST_F(HelperSocketTest, EachRequestChecksTheClientAgain) {
  auto helper = startHelper(thisExecutable());
  {
    // The session ends while the connection stays open.
    Socket socket;
    // The child is never told to exec, so it stays a copy of the test program and the session is
    // the one thing that changes between the two requests.
    ConnectThenExec client(socket.fd, endpoint.socketPath, "/bin/sleep", false);
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(askOn(socket.fd, SetLowPowerModeRequest{true}), true);
    ASSERT_TRUE(logind.setFlag("c1", "Active", false));
    // The connection was good for the first request, so the session must be looked up again for
    // the second; the helper closes it without a reply.
    EXPECT_EQ(askOn(socket.fd, SetLowPowerModeRequest{false}), std::nullopt);
    // Put back for the block below, where the executable is what changes.
    ASSERT_TRUE(logind.setFlag("c1", "Active", true));
  }
  {
    // The accepted client becomes another program.
    Socket socket;
    ConnectThenExec client(socket.fd, endpoint.socketPath, std::filesystem::canonical("/bin/sleep"), false);
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(askOn(socket.fd, SetLowPowerModeRequest{true}), true);
    // Must have happened before the next request is sent, or the helper could still find the old
    // executable and serve it.
    ASSERT_TRUE(client.becomesTheProgram());
    EXPECT_EQ(askOn(socket.fd, SetLowPowerModeRequest{false}), std::nullopt);
  }
  // One line from each block, both from the first request; the two refused ones would have shown a
  // 0.
  EXPECT_EQ(toolCalls(), "-a lowpowermode 1\n-a lowpowermode 1\n");
}

TEST_F(HelperSocketTest, ClientRefusesAHelperThatIsNotTheExpectedOne) {
  auto helper = startHelper(thisExecutable());
  struct Case {
    const char* name;
    PeerRule rule;
  };
  // Each rule is wrong in one point and right in the other, except that the second names a program
  // other than the helper that really runs.
  const Case cases[] = {
      {"not running as the expected user", {VOLTARO_TEST_HELPER, ::getuid() + 1}},
      {"another executable", {"/usr/bin/VoltaroMac", ::getuid()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so the endpoint that the fixture uses keeps its proper rule.
    HelperEndpoint other = endpoint;
    other.helperRule = c.rule;
    HelperResult result = sendHelperRequest(other, SetLowPowerModeRequest{true}, 10);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    // rfind with position 0 looks at the very start, so 0 means that the text begins with this
    // prefix.
    EXPECT_EQ(std::get<std::string>(result).rfind("The helper is not trusted: ", 0), 0u);
  }
  // The client gives up before its request has any effect: the helper would have served this
  // client.
  EXPECT_EQ(toolCalls(), "");
}

TEST_F(HelperSocketTest, ConnectorRepliesOnTheLoopAndReportsAMissingHelper) {
  ManualLoop loop;
  SocketHelperConnector connector(loop, endpoint);
  // Connecting succeeds with no helper there; the failure shows up with the first request and
  // reaches its error callback through the loop.
  auto connection = connector.connect([] {});
  std::optional<std::string> error;
  connection->setLowPowerMode(
      true, [](bool) { FAIL() << "no helper runs"; }, [&](const std::string& description) { error = description; });
  loop.runUntilIdle();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->rfind("Couldn't connect to the helper", 0), 0u);

  auto helper = startHelper(thisExecutable());
  std::optional<bool> reply;
  // The same connection object is used again, so the earlier failure does not stick to it.
  connection->setLowPowerMode(
      true, [&](bool value) { reply = value; }, [](const std::string&) {});
  EXPECT_FALSE(reply.has_value());  // never inside the call
  loop.runUntilDelivered([&] { return reply.has_value(); });
  EXPECT_EQ(reply, true);
  // The watch on the socket must go with the reply, or each request would leave one behind on the
  // loop.
  EXPECT_EQ(loop.watchCount(), 0u);
  EXPECT_EQ(loop.pendingTasks(), 0u) << "the time limit goes with the reply";

  // Invalidated: the answer to a request in flight is dropped.
  reply.reset();
  connection->setLowPowerMode(
      true, [&](bool value) { reply = value; }, [](const std::string&) {});
  connection->invalidate();
  // Running the loop until the watch is gone gives a late reply its chance to arrive; checking
  // straight after invalidate would prove little.
  EXPECT_TRUE(loop.runUntilDelivered([&] { return loop.watchCount() == 0; }));
  EXPECT_FALSE(reply.has_value());
}

}  // namespace
}  // namespace voltaro
