// voltaro-phone's central commands against a broadcaster on the loopback
// peripheral, which runs on its own thread as a hub process would.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/Json.h"
#include "hub/HubBroadcaster.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "tests/support/SteppingLoop.h"
#include "tests/support/TempHome.h"
#include "tools/phone/PhoneTool.h"

namespace voltaro::phone {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Secrets of 32 bytes 0x00…0x1f and 32 bytes 0x21.
constexpr const char* kLink = "voltaro://pair?secret=AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=&name=Studio";
// "ISEh" is 21 21 21 in hex. Another secret means another service UUID and another sealing key,
// and the tests use this link for both.
constexpr const char* kOtherLink = "voltaro://pair?secret=ISEhISEhISEhISEhISEhISEhISEhISEhISEhISEhISE=&name=Studio";
// The time handed to the tool, 78,307,200 seconds behind the hub's virtual clock. Reports are
// accepted in spite of the gap, but offers need an explicit --time.
const AbsoluteTime kPhoneNow = absoluteFromUnix(1'700'000'000);

struct PhoneRun {
  int status = 0;
  std::string out;
  std::string err;
};

// Two threads work here: the hub runs on hub_, and the tool runs on the test's own thread and
// reaches it through the socket. They share only reports_, guarded by mutex_, and the flag stop_.
class PhoneCentralTest : public ::testing::Test {
 protected:
  // The runtime folder must exist before the hub thread opens its socket in it. The loop then
  // waits up to 400 × 5 ms = 2 s for the socket file, so that a test's first command doesn't run
  // ahead of the hub. If the file never appears the test goes on, and its command fails to
  // connect.
  PhoneCentralTest() {
    std::filesystem::create_directories(home_.runtimeDir());
    hub_ = std::thread([this] { runHub(); });
    for (int i = 0; i < 400 && !std::filesystem::exists(home_.runtimeDir() / "voltaro-hub.socket"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The hub thread uses this object's members, so it has to end before they are destroyed.
  // Destroying a std::thread that hasn't been joined would also terminate the program.
  ~PhoneCentralTest() override {
    stop_ = true;
    hub_.join();
  }

  // The hub's thread: everything of the broadcaster happens here.
  void runHub() {
    // Loop, factory and hub are locals, so they are created, used and destroyed on this thread,
    // with the hub going first.
    testing::SteppingLoop loop;
    LoopbackPeripheralFactory factory(loop, home_.runtimeDir() / "voltaro-hub.socket");
    HubBroadcaster hub(loop, factory, *pairingFromURL(kLink));
    // The date 0 doesn't reach the phone: the tests see the message's own time as updatedAt.
    hub.currentReading = [] { return BatteryReading{64, ChargeState::charging, 0}; };
    hub.onReport = [this](const DeviceReport& report) {
      std::lock_guard lock(mutex_);
      reports_.push_back(report);
    };
    // The answer is given at once. Accepting only an iPad lets a test get either result by its
    // choice of --device.
    hub.onCodeOffer = [](const CodeOffer& offer, const HubBroadcaster::OfferAnswer& answer) {
      answer(offer.device == DeviceKind::iPad);
    };
    // Reports are kept in order of arrival, so a later one from the same device replaces the
    // earlier one in the map.
    hub.currentFamily = [this] {
      std::lock_guard lock(mutex_);
      std::map<DeviceKind, DeviceReport> byDevice;
      for (const auto& report : reports_) byDevice[report.device] = report;
      return family(byDevice);
    };
    hub.startSharing();
    // A push every 20 steps, for as long as the thread runs, means that a phone that subscribes at
    // any moment still gets its notifications.
    for (int steps = 1; !stop_; ++steps) {
      loop.step();
      if (steps % 20 == 0) hub.pushReading();
    }
  }

  // The hub answers a write before it hands the report on, so wait a little.
  std::vector<DeviceReport> reportsAfterAnswer() {
    // Waits up to 200 × 5 ms = 1 s. After that it returns the empty list, and the caller's size
    // check fails instead of the test hanging.
    for (int i = 0; i < 200; ++i) {
      {
        // The inner scope frees the lock before the sleep; held any longer, it would keep onReport
        // from adding the report being waited for.
        std::lock_guard lock(mutex_);
        if (!reports_.empty()) return reports_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard lock(mutex_);
    return reports_;
  }

  // Runs the tool inside the test process with empty standard input. No socket is named unless
  // args do so, which leaves the tool to find the hub by its default.
  PhoneRun phone(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    PhoneRun run;
    run.status = runPhone(args, in, out, err, kPhoneNow);
    run.out = out.str();
    run.err = err.str();
    return run;
  }

  testing::TempHome home_;
  std::mutex mutex_;
  std::vector<DeviceReport> reports_;
  // Set by the test thread and read by the hub thread between steps, hence atomic.
  std::atomic<bool> stop_ = false;
  std::thread hub_;
};

TEST_F(PhoneCentralTest, ReadsTheSealedReadingAndDecodesIt) {
  const auto run = phone({"read", "reading", "--link", kLink});
  EXPECT_EQ(run.status, 0) << run.err;
  // The hub's virtual clock stands at 800 000 000 s after 2001.
  EXPECT_EQ(
      run.out,
      "{\"time\": 1778307200, \"reading\": {\"level\": 64, \"state\": \"charging\", \"updatedAt\": 1778307200}}\n");
}

// 25 accessories make a long message. A record is 6 bytes and the name, so "Keyboard 0" takes 16
// and "Keyboard 10" takes 17. That is 10 × 16 + 15 × 17 = 415 bytes, with 18 bytes before them and
// 36 added by sealing: 469.
TEST_F(PhoneCentralTest, ALongReportReachesTheHubAndComesBackInTheFamily) {
  std::vector<std::string> args = {
      "send-report", "--link", kLink, "--device", "iPad", "--reading", "50:charging:10", "--accessories-age", "30"};
  for (int i = 0; i < 25; ++i) {
    args.push_back("--accessory");
    args.push_back("keyboard:40:-:-:-:Keyboard " + std::to_string(i));
  }
  const auto sent = phone(args);
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "{\"result\": 0}\n");
  // This wait also orders the two commands. The family is built from reports_, so reading it any
  // earlier could miss the iPad.
  const auto reports = reportsAfterAnswer();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].device, DeviceKind::iPad);
  EXPECT_EQ(reports[0].accessories->accessories.size(), 25u);
  const auto family = phone({"read", "family", "--link", kLink});
  EXPECT_EQ(family.status, 0) << family.err;
  // The last argument turns exceptions off, so bad output shows up as a discarded value and is
  // printed by the next line.
  const auto json = Json::parse(family.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded()) << family.out;
  EXPECT_EQ(json["readings"]["ipad"]["level"], 50);
  // At least 20, not 25: the family message is allowed to carry fewer entries than the report did.
  EXPECT_GE(json["accessories"]["ipad"]["accessories"].size(), 20u);
}

TEST_F(PhoneCentralTest, WritesOfAnotherSecretAndDeclinedOffersReportTheirResult) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::string secret = "ISEhISEhISEhISEhISEhISEhISEhISEhISEhISEhISE=";
  // --link decides which hub is found and --sealed-with which secret seals the message, so
  // together they reach the right hub with a message it can't open: result 3. An offer that opens
  // but is declined gives 6. Either way the tool exits with 3.
  const Row rows[] = {
      {{"send-report", "--link", kLink, "--sealed-with", kOtherLink, "--device", "iPhone"},
       3,
       "{\"result\": 3, \"meaning\": \"write not permitted\"}\n"},
      {{"send-offer", "--link", kLink, "--secret-b64", secret, "--device", "iPad"}, 0, "{\"result\": 0}\n"},
      {{"send-offer", "--link", kLink, "--secret-b64", secret, "--device", "iPhone"},
       3,
       "{\"result\": 6, \"meaning\": \"request not supported\"}\n"},
      {{"send-offer", "--link", kLink, "--sealed-with", kOtherLink, "--secret-b64", secret, "--device", "iPad"},
       3,
       "{\"result\": 3, \"meaning\": \"write not permitted\"}\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[4]);
    // Offers are checked against the hub's clock, so they are sealed at its time.
    std::vector<std::string> args = row.args;
    if (args[0] == "send-offer") args.insert(args.end(), {"--time", "1778307200"});
    const auto run = phone(args);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.out, row.out);
  }
  // Offers never add to reports_, so an entry here could only be the wrongly sealed report.
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(reports_.empty());
}

// Both lines are the same because the hub's virtual clock stands still between pushes.
TEST_F(PhoneCentralTest, WatchPrintsEachReadingNotification) {
  const auto run = phone({"watch", "--count", "2", "--timeout", "10", "--link", kLink});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string line =
      "{\"time\": 1778307200, \"reading\": {\"level\": 64, \"state\": \"charging\", \"updatedAt\": 1778307200}}\n";
  EXPECT_EQ(run.out, line + line);
}

TEST_F(PhoneCentralTest, ProblemsAreUsageOrLinkFailures) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 2 means the arguments were wrong, 3 that the hub couldn't be reached or found. In the
  // last row a hub does listen, but the service it advertises belongs to another secret.
  const Row rows[] = {
      {{"read", "codeOffer", "--link", kLink}, 2, "read takes one of reading, list or family"},
      {{"read", "--link", kLink}, 2, "read takes one of reading, list or family"},
      {{"watch", "--link", kLink}, 2, "--count is required"},
      {{"watch", "--count", "0", "--link", kLink}, 2, "--count must be 1 or more"},
      {{"send-report", "--link", kLink, "--sealed-with", "nonsense", "--device", "iPad"}, 2, "--sealed-with"},
      {{"read", "list", "--link", kLink, "--socket", "/nonexistent/hub.socket"},
       3,
       "couldn't connect to /nonexistent/hub.socket: nothing listens there (is VoltaroMac running?)"},
      {{"read", "list", "--link", kOtherLink}, 3, "no hub there advertises this link's service"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    const auto run = phone(row.args);
    EXPECT_EQ(run.status, row.status);
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(PhoneCentralTest, TheHubSocketVariableAndAStaleSocketFileAreHonoured) {
  // A socket file nobody listens on any more, as a crashed hub leaves it.
  const auto stale = home_.path() / "stale.socket";
  {
    // Binding creates the socket file, and closing the descriptor doesn't remove it. With no
    // listener left, a connection to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the zero-filled array, so the path keeps its terminating
    // zero.
    std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::is_socket(stale));
  }
  ::setenv("VOLTARO_HUB_SOCKET", stale.c_str(), 1);
  // The variable holds for the whole process, so it is cleared right after this run; the last
  // command below depends on that.
  const auto run = phone({"read", "reading", "--link", kLink});
  ::unsetenv("VOLTARO_HUB_SOCKET");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("couldn't connect to " + stale.string() + ": nothing listens there"), std::string::npos)
      << run.err;
  // Without the variable the runtime folder's hub answers.
  EXPECT_EQ(phone({"read", "reading", "--link", kLink}).status, 0);
}

}  // namespace
}  // namespace voltaro::phone
