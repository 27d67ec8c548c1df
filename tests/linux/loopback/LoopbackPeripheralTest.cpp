/*
 * Drives a whole hub over a real Unix socket, with the phone's side played by LoopbackCentral in
 * the same thread. The hub runs on a loop that the tests step by hand, and each central steps it
 * through its pump while it waits, so a request and its answer can meet without a second thread.
 * Time moves only when a test advances the inner loop, which makes the limits exact to the second.
 * The tests follow discovery, reads, written reports and notifications, then turn to broken, idle,
 * crowding and departing centrals.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hub/HubBroadcaster.h"
#include "hub/LinkMessages.h"
#include "linux/loopback/LoopbackCentral.h"
#include "linux/loopback/LoopbackPeripheral.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/Hex.h"
#include "tests/support/SteppingLoop.h"
#include "tests/support/TempHome.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro {
namespace {

using loopback::Bytes;
using Case = HubBroadcaster::Status::Case;

// The constructor leaves the hub advertising, so each test starts from a listening socket. The
// hub's callbacks record reports and statuses in members that the tests compare.
class LoopbackPeripheralTest : public ::testing::Test {
 protected:
  LoopbackPeripheralTest() {
    // The socket goes into this folder, so it must exist before sharing starts.
    std::filesystem::create_directories(home_.runtimeDir());
    hub_.currentReading = [] { return BatteryReading{64, ChargeState::charging, 0}; };
    hub_.currentFamily = [this] { return family_; };
    hub_.onReport = [this](const DeviceReport& report) { reports_.push_back(report); };
    hub_.onStatus = [this](const HubBroadcaster::Status& status) { statuses_.push_back(status.kind); };
    hub_.startSharing();
    for (int i = 0; i < 3; ++i) loop_.step();  // state, service added, advertising
  }

  // Returns null when the socket can't be reached or discovery is refused. With discover false the
  // central is merely connected: the hub refuses its reads until it has asked for the right
  // service, and it sends nothing that would wait for an answer.
  std::unique_ptr<LoopbackCentral> connect(bool discover = true) {
    auto central = LoopbackCentral::connect(socket_, 2000);
    if (!central) return nullptr;
    // Without the pump the hub would never run while the central waits for it, since both share
    // this thread.
    central->pump = [this] { loop_.step(); };
    if (discover) {
      const auto answer = central->request(loopback::Discover{serviceUUID(pairing_)});
      if (!answer || answer->result != AttResult::success) return nullptr;
    }
    return central;
  }

  // The cast to a reference throws if the hub holds another kind of peripheral, so a wrong setup
  // fails at once.
  LoopbackPeripheral& peripheral() { return dynamic_cast<LoopbackPeripheral&>(*hub_.manager()); }

  // Steps until the hub holds `count` connections (accepts and closes arrive over real sockets).
  bool settlesAt(std::size_t count) {
    // The bound of 50 steps turns a count that is never reached into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 50 && peripheral().connectionCount() != count; ++i) loop_.step();
    return peripheral().connectionCount() == count;
  }

  // Seals with the key of the given pairing, so a foreign pairing makes a report that the hub
  // can't open. More accessories make it longer, for tests that need several pieces.
  Bytes sealedReport(const Pairing& pairing, std::size_t accessories = 0) {
    AccessoryList list{{}, loop_.now() - 60};
    for (std::size_t i = 0; i < accessories; ++i)
      list.accessories.push_back({"Mouse", Accessory::Kind::mouse, 20, {}, {}, {}});
    const DeviceReport report{DeviceKind::iPhone, BatteryReading{50, ChargeState::onBattery, loop_.now()}, {}, list};
    return *PrivateChannel::forPairing(pairing)->seal(*phone::encodeReportPayload(report, loop_.now()),
                                                      MessageKind::phoneReport, loop_.now());
  }

  // The order matters: the log capture comes before anything that logs, the temporary home before
  // the socket path taken from it, and the loop, factory and pairing before the hub that uses
  // them.
  ScopedLogCapture logs_;
  testing::TempHome home_;
  std::filesystem::path socket_ = *defaultLoopbackSocketPath();
  testing::SteppingLoop loop_;
  LoopbackPeripheralFactory factory_{loop_, socket_};
  Pairing pairing_{Bytes(32, 0x21), "Desk", DeviceKind::mac};
  HubBroadcaster hub_{loop_, factory_, pairing_};
  Family family_;
  std::vector<DeviceReport> reports_;
  std::vector<Case> statuses_;
};

TEST_F(LoopbackPeripheralTest, ListensInTheRuntimeFolderForTheUserOnly) {
  EXPECT_EQ(socket_, home_.runtimeDir() / "voltaro-hub.socket");
  struct stat info {};
  ASSERT_EQ(::stat(socket_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A single status after the three steps of the constructor: no other state shows on the way to
  // waiting.
  EXPECT_EQ(statuses_, std::vector<Case>{Case::waiting});
}

TEST_F(LoopbackPeripheralTest, OnlyTheAdvertisedServiceAnswers) {
  auto central = connect(false);
  ASSERT_TRUE(central);
  // Another secret under the same name gives another service UUID, so the name plays no part in
  // being found.
  const Pairing other{Bytes(32, 0x22), "Desk", DeviceKind::mac};
  EXPECT_EQ(central->request(loopback::Discover{serviceUUID(other)})->result, AttResult::attributeNotFound);
  // The failed discovery has opened nothing: the same read is refused here and works after the
  // right Discover.
  EXPECT_EQ(central->readWhole(HubBroadcaster::readingID)->result, AttResult::attributeNotFound);
  EXPECT_EQ(central->request(loopback::Discover{serviceUUID(pairing_)})->result, AttResult::success);
  EXPECT_EQ(central->readWhole(HubBroadcaster::readingID)->result, AttResult::success);
  EXPECT_EQ(central->readWhole(serviceUUID(other))->result, AttResult::attributeNotFound);  // no such characteristic
}

TEST_F(LoopbackPeripheralTest, ALongFamilyReadArrivesWhole) {
  // Twenty accessories make the value too long to come in one piece; the size check below guards
  // that, so the test can't pass on a short value.
  for (int i = 0; i < 20; ++i) {
    family_.accessories[DeviceKind::iPad].accessories.push_back(
        {"Keyboard " + std::to_string(i), Accessory::Kind::keyboard, 70, {}, {}, {}});
  }
  family_.accessories[DeviceKind::iPad].updatedAt = loop_.now() - 30;
  auto central = connect();
  ASSERT_TRUE(central);
  const auto read = central->readWhole(HubBroadcaster::familyID);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->result, AttResult::success);
  EXPECT_GT(read->value.size(), 364u);
  const auto opened = PrivateChannel::forPairing(pairing_)->open(read->value, MessageKind::family, loop_.now());
  ASSERT_TRUE(opened);
  // The payload is read against the time from the sealed message, not the loop's present time.
  const auto family = phone::decodeFamilyPayload(opened->payload, opened->time);
  ASSERT_TRUE(family);
  EXPECT_EQ(family->accessories.at(DeviceKind::iPad).accessories.size(), 20u);
}

TEST_F(LoopbackPeripheralTest, ReportsInPiecesReachTheHubAndOthersAreRefused) {
  auto central = connect();
  ASSERT_TRUE(central);
  const Bytes sealed = sealedReport(pairing_, 30);
  // Guards the setup: a report that fitted one piece would not test putting pieces together.
  ASSERT_GT(sealed.size(), LoopbackCentral::kWritePieceInBytes);
  EXPECT_EQ(central->writeInPieces(HubBroadcaster::reportID, sealed), AttResult::success);
  // One report, not one per piece, so the hub gets the batch joined.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].accessories->accessories.size(), 30u);

  const Pairing other{Bytes(32, 0x22), "Desk", DeviceKind::mac};
  EXPECT_EQ(central->writeInPieces(HubBroadcaster::reportID, sealedReport(other)), AttResult::writeNotPermitted);
  EXPECT_TRUE(logs_.sink().contains("HubBroadcaster", LogLevel::error,
                                    "Ignoring a report: it doesn't open with this pairing's key"));
  // These are the bytes that reportID has just accepted, so the refusal depends on the
  // characteristic and not on the content.
  EXPECT_EQ(central->writeInPieces(HubBroadcaster::readingID, sealed), AttResult::invalidOffset);
}

TEST_F(LoopbackPeripheralTest, SubscribersGetReadingsAndLeavingEndsTheSubscription) {
  auto central = connect();
  ASSERT_TRUE(central);
  EXPECT_EQ(central->request(loopback::Subscribe{HubBroadcaster::listID})->result, AttResult::attributeNotFound);
  EXPECT_EQ(central->request(loopback::Subscribe{HubBroadcaster::readingID})->result, AttResult::success);
  // No reading is pushed here, so the notification follows from the subscription itself.
  const auto notification = central->nextNotification(2000);
  ASSERT_TRUE(notification);
  EXPECT_EQ(notification->characteristic, HubBroadcaster::readingID);
  const auto opened =
      PrivateChannel::forPairing(pairing_)->open(notification->value, MessageKind::reading, loop_.now());
  ASSERT_TRUE(opened);
  // The middle byte is the level from currentReading: 64 is 0x40.
  EXPECT_EQ(opened->payload, testing::hexBytes("02 40 02"));

  EXPECT_EQ(central->writeInPieces(HubBroadcaster::reportID, sealedReport(pairing_)), AttResult::success);
  // The status turns on a report that opens; the expectation is placed after the write for that
  // reason.
  EXPECT_EQ(statuses_.back(), Case::connected);
  central.reset();  // the phone goes away
  // The close reaches the hub through the loop, so it may take a few steps. The loop stops early
  // once the status has changed.
  for (int i = 0; i < 3 && statuses_.back() != Case::waiting; ++i) loop_.step();
  EXPECT_EQ(statuses_.back(), Case::waiting);
}

TEST_F(LoopbackPeripheralTest, ABrokenCentralIsDroppedAloneAndTheHubCarriesOn) {
  auto good = connect();
  ASSERT_TRUE(good);
  struct Row {
    const char* name;
    Bytes bytes;
  };
  // The garbage has a correct length but an unknown type, so the decoder refuses it. The other two
  // fail at the length: 0xffff is 65535, over the limit of 4096, and zero leaves no room for a
  // type.
  const Row rows[] = {
      {"garbage", testing::hexBytes("0003 ff ff ff")},
      {"oversized", testing::hexBytes("ffff 05")},
      {"empty", testing::hexBytes("0000")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto bad = connect();
    ASSERT_TRUE(bad);
    ASSERT_TRUE(bad->sendBytes(row.bytes));
    EXPECT_TRUE(bad->waitForClose());
  }
  {
    // The block's end destroys this central while the hub still holds 30 bytes of an unfinished
    // frame. The step inside lets the hub read them first, and the one after the block lets it see
    // the close.
    auto leaving = connect();  // half a write batch, then gone
    ASSERT_TRUE(leaving);
    const auto frame = *loopback::encodeFrame(
        loopback::CentralFrame(loopback::Write{{{HubBroadcaster::reportID, 0, sealedReport(pairing_)}}}));
    ASSERT_TRUE(leaving->sendBytes(Bytes(frame.begin(), frame.begin() + 30)));
    loop_.step();
  }
  loop_.step();
  EXPECT_EQ(good->readWhole(HubBroadcaster::readingID)->result, AttResult::success);
  EXPECT_EQ(good->writeInPieces(HubBroadcaster::reportID, sealedReport(pairing_)), AttResult::success);
  // Just the good central's report: the half batch delivered nothing.
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(LoopbackPeripheralTest, StalledAndIdleCentralsAreClosedButSubscribersStay) {
  using P = LoopbackPeripheral;
  const auto frame = *loopback::encodeFrame(
      loopback::CentralFrame(loopback::Write{{{HubBroadcaster::reportID, 0, sealedReport(pairing_)}}}));
  auto idle = connect();
  auto stalled = connect();
  auto subscriber = connect();
  ASSERT_TRUE(idle && stalled && subscriber);
  ASSERT_EQ(subscriber->request(loopback::Subscribe{HubBroadcaster::readingID})->result, AttResult::success);
  // Half a frame, then a drip that does not move its limit.
  ASSERT_TRUE(stalled->sendBytes(Bytes(frame.begin(), frame.begin() + 30)));
  loop_.step();
  // One second short of the limit, counted from the first 30 bytes.
  loop_.inner.advance(P::kPartialFrameLimitSeconds - 1);
  ASSERT_TRUE(stalled->sendBytes(Bytes(frame.begin() + 30, frame.begin() + 40)));
  loop_.step();
  EXPECT_EQ(peripheral().connectionCount(), 3u);
  // The limit is now reached although ten bytes came a second ago, so it runs from the start of
  // the frame and not from the latest byte.
  loop_.inner.advance(1);
  EXPECT_EQ(peripheral().connectionCount(), 2u);
  EXPECT_TRUE(stalled->waitForClose());
  EXPECT_TRUE(
      logs_.sink().contains("HubLoopback", LogLevel::info, "Closing a central: a frame didn't arrive whole in time"));

  // A frame restarts the idle clock; a minute of silence after it ends the connection.
  loop_.inner.advance(P::kIdleLimitSeconds - P::kPartialFrameLimitSeconds - 1);
  // The advances so far add up to kIdleLimitSeconds - 1, so this read comes one second before the
  // idle central would be closed. The next two advances measure the full limit again from here.
  EXPECT_EQ(idle->readWhole(HubBroadcaster::readingID)->result, AttResult::success);
  loop_.inner.advance(P::kIdleLimitSeconds - 1);
  EXPECT_EQ(peripheral().connectionCount(), 2u);
  loop_.inner.advance(1);
  EXPECT_EQ(peripheral().connectionCount(), 1u);
  EXPECT_TRUE(idle->waitForClose());

  // Sixty minutes of silence leave the subscriber connected: the idle limit doesn't apply to it.
  loop_.inner.advance(3600);
  EXPECT_EQ(peripheral().connectionCount(), 1u);
  hub_.pushReading();
  EXPECT_TRUE(subscriber->nextNotification(2000));
}

// Idle subscribers cannot hold the phone out: at the cap a newcomer takes the
// place of the oldest connection that never wrote a report that opened.
TEST_F(LoopbackPeripheralTest, AtTheCapANewcomerEvictsTheOldestThatNeverProvedThePairing) {
  const Pairing other{Bytes(32, 0x22), "Desk", DeviceKind::mac};
  std::vector<std::unique_ptr<LoopbackCentral>> centrals;
  // Fills every place. Index 0 subscribes and reports, 1 only reports, 2 subscribes and sends a
  // report under a foreign key, and the rest only subscribe. So 0 and 1 have proved the pairing,
  // and 2 is the oldest that hasn't.
  for (std::size_t i = 0; i < LoopbackPeripheral::kMaxConnections; ++i) {
    centrals.push_back(connect());
    ASSERT_TRUE(centrals.back());
    auto& central = *centrals.back();
    // The phone subscribed and a tablet not, both with a report; then squatters
    // that subscribe, the first with a report that does not open.
    if (i != 1) {
      ASSERT_EQ(central.request(loopback::Subscribe{HubBroadcaster::readingID})->result, AttResult::success);
    }
    if (i < 2) {
      ASSERT_EQ(central.writeInPieces(HubBroadcaster::reportID, sealedReport(pairing_)), AttResult::success);
    } else if (i == 2) {
      ASSERT_EQ(central.writeInPieces(HubBroadcaster::reportID, sealedReport(other)), AttResult::writeNotPermitted);
    }
  }
  ASSERT_TRUE(settlesAt(LoopbackPeripheral::kMaxConnections));
  // Three newcomers in a row must push out 2, 3 and 4, which shows that the oldest goes first and
  // that a failed report counts as none.
  for (std::size_t evicted = 2; evicted < 5; ++evicted) {
    SCOPED_TRACE(evicted);
    auto newcomer = connect();
    ASSERT_TRUE(newcomer);
    EXPECT_TRUE(centrals[evicted]->waitForClose());
    EXPECT_EQ(newcomer->readWhole(HubBroadcaster::readingID)->result, AttResult::success);
    EXPECT_EQ(peripheral().connectionCount(), LoopbackPeripheral::kMaxConnections);
    // Kept in the freed slot so that it stays connected. It is the youngest connection by now, so
    // the next to go is the following index and not this one.
    centrals[evicted] = std::move(newcomer);
  }
  EXPECT_TRUE(logs_.sink().contains("HubLoopback", LogLevel::info,
                                    "Closing a central: a newer one took its place at the connection limit"));
  // Neither proven central was closed, whether it subscribed or not.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(centrals[i]->readWhole(HubBroadcaster::readingID)->result, AttResult::success) << i;
  }
  EXPECT_TRUE(centrals[0]->nextNotification(2000));
}

TEST_F(LoopbackPeripheralTest, WhenEveryConnectionProvedThePairingNewcomersWaitUntilOneLeaves) {
  std::vector<std::unique_ptr<LoopbackCentral>> centrals;
  for (std::size_t i = 0; i < LoopbackPeripheral::kMaxConnections; ++i) {
    centrals.push_back(connect());
    ASSERT_TRUE(centrals.back());
    ASSERT_EQ(centrals.back()->writeInPieces(HubBroadcaster::reportID, sealedReport(pairing_)), AttResult::success);
  }
  ASSERT_TRUE(settlesAt(LoopbackPeripheral::kMaxConnections));
  // Connecting works because the kernel queues the connection before the hub accepts it. Discovery
  // must wait: its answer can't come while every place is taken.
  auto newcomer = connect(false);
  ASSERT_TRUE(newcomer);
  for (int i = 0; i < 5; ++i) loop_.step();
  EXPECT_EQ(peripheral().connectionCount(), LoopbackPeripheral::kMaxConnections);
  // One watch for each connection and none for the listener. The queued newcomer keeps the
  // listener readable, so watching it would wake the loop again and again.
  EXPECT_EQ(loop_.inner.watchCount(), LoopbackPeripheral::kMaxConnections) << "the listener rests";

  // Closing one central frees a place. The request below steps the loop, so the hub sees the
  // close, accepts the newcomer and answers it.
  centrals.pop_back();
  EXPECT_EQ(newcomer->request(loopback::Discover{serviceUUID(pairing_)})->result, AttResult::success);
  EXPECT_EQ(newcomer->readWhole(HubBroadcaster::readingID)->result, AttResult::success);
}

TEST_F(LoopbackPeripheralTest, OutOfDescriptorsTheListenerRestsInsteadOfSpinning) {
  auto first = connect(false);
  ASSERT_TRUE(first);
  ASSERT_TRUE(settlesAt(1));
  // One descriptor left below the limit: the next central's own socket takes it.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // open returns the lowest free number. If that is 12, the limit becomes 13 and 12 is the last
  // one that can be used: the second central's own socket takes it, and the hub's accept finds
  // none.
  const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowestFree) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  // Puts the limit back however the test ends, since a failed ASSERT returns early. Only the soft
  // limit was lowered, so it may be raised again.
  struct Restore {
    rlimit limit;
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{saved};

  auto second = connect(false);
  ASSERT_TRUE(second);
  for (int i = 0; i < 20; ++i) loop_.step();
  EXPECT_EQ(peripheral().connectionCount(), 1u);
  EXPECT_EQ(loop_.inner.watchCount(), 1u) << "only the connection is watched, not the readable listener";
  // Matches the start of the line and skips whatever follows it.
  const auto refusals = [&] {
    std::size_t count = 0;
    for (const std::string& line : logs_.sink().messages("HubLoopback"))
      count += line.rfind("Couldn't accept a central: Too many open files", 0) == 0 ? 1 : 0;
    return count;
  };
  // Twenty steps but one refusal: the hub doesn't try again on each turn.
  EXPECT_EQ(refusals(), 1u);
  // It tries again after a while, and at once when a connection closes.
  loop_.inner.advance(LoopbackPeripheral::kAcceptRetrySeconds);
  loop_.step();
  EXPECT_EQ(refusals(), 2u);
  // Frees descriptors on both ends, as client and hub live in one process. The second central is
  // then accepted without the clock being advanced.
  first.reset();
  EXPECT_EQ(second->request(loopback::Discover{serviceUUID(pairing_)})->result, AttResult::success);
  EXPECT_EQ(peripheral().connectionCount(), 1u);
}

TEST_F(LoopbackPeripheralTest, CentralsThatReadAndLeaveLeaveNothingInTheHub) {
  for (int i = 0; i < 200; ++i) {
    auto central = connect();
    ASSERT_TRUE(central);
    ASSERT_EQ(central->readWhole(HubBroadcaster::familyID)->result, AttResult::success);
    // Odd visits only read and even ones also report, so both kinds of visit must be cleaned up.
    if (i % 2 == 0) {
      ASSERT_EQ(central->writeInPieces(HubBroadcaster::reportID, sealedReport(pairing_)), AttResult::success);
    }
    // Shows that a visit does leave an entry while it lasts; otherwise the zero below would prove
    // nothing.
    ASSERT_GT(hub_.centralEntryCount(), 0u);
    central.reset();
    ASSERT_TRUE(settlesAt(0));
    ASSERT_EQ(hub_.centralEntryCount(), 0u) << "visit " << i;
  }
}

TEST_F(LoopbackPeripheralTest, AFloodOfConnectionsIsAFewLinesAndACount) {
  for (int i = 0; i < 100; ++i) {
    auto central = connect(false);
    ASSERT_TRUE(central);
    // Waiting for each accept and close makes every visit count as one of each, so the numbers
    // below are exact.
    ASSERT_TRUE(settlesAt(1));
    central.reset();
    ASSERT_TRUE(settlesAt(0));
  }
  EXPECT_EQ(logs_.sink().messages("HubLoopback").size(), 1u + 10u);  // sharing, five of each kind
  // After a minute the held-back lines come out as one count for each kind: 100 visits less the 5
  // logged leaves 95. That adds two lines to the eleven, at positions 11 and 12.
  loop_.inner.advance(60);
  const auto lines = logs_.sink().messages("HubLoopback");
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[11], "A central connected (95 more like this)");
  EXPECT_EQ(lines[12], "A central disconnected (95 more like this)");
}

TEST_F(LoopbackPeripheralTest, ARestartListensAgainOnTheSamePath) {
  // One second more than the quiet time passed to restartIfQuiet, with no central heard from.
  loop_.inner.advance(2401);
  hub_.restartIfQuiet(2400);
  // The same three steps that the constructor needs to get from starting to advertising.
  for (int i = 0; i < 3; ++i) loop_.step();
  EXPECT_EQ(statuses_.back(), Case::waiting);
  auto central = connect();
  ASSERT_TRUE(central);
  EXPECT_EQ(central->readWhole(HubBroadcaster::readingID)->result, AttResult::success);
}

TEST_F(LoopbackPeripheralTest, ASecondHubOnTheSamePathLeavesTheFirstAlone) {
  // Shares the factory and so the socket path with the fixture's hub, which is already listening.
  HubBroadcaster second(loop_, factory_, pairing_);
  std::vector<Case> secondStatuses;
  second.onStatus = [&](const HubBroadcaster::Status& status) { secondStatuses.push_back(status.kind); };
  second.startSharing();
  loop_.step();
  EXPECT_EQ(secondStatuses, std::vector<Case>{Case::unsupported});
  EXPECT_TRUE(logs_.sink().contains("HubLoopback", LogLevel::error,
                                    "Couldn't listen on " + socket_.string() + ": another hub listens there"));
  // Stopping must not remove the socket, which belongs to the first hub. The connect below goes by
  // the path, so it would fail if the file were gone.
  second.stopSharing();
  auto central = connect();
  ASSERT_TRUE(central);
  EXPECT_EQ(central->readWhole(HubBroadcaster::readingID)->result, AttResult::success);
}

}  // namespace
}  // namespace voltaro
