// A code offer taken while the process may die at any moment. A child runs
// the model, the hub and the file keychain and is killed (SIGKILL) after its
// n-th step: each keychain change, each fsync, the answer to the phone, the
// switch, the phone's first report under the new code and each step of the
// settling that follows. A fresh start over what it left must let the phone
// in with the code it holds: the offered one once it heard yes, else the old.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "base/DiskSync.h"
#include "coordinator/BroadcasterHubLink.h"
#include "hub/PrivateChannel.h"
#include "linux/hub/FileKeychain.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakePeripheral.h"
#include "tools/phone/PhonePayloads.h"

namespace voltaro {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::FakePeripheral;
using testing::FakePeripheralFactory;
using testing::ModelHarness;

// Forwards to `inner` (set once the harness, whose loop it flushes on, exists)
// and counts each change as a step.
class SteppingKeychain final : public Keychain {
 public:
  KeychainResult copyMatching(const KeychainQuery& query) override { return inner->copyMatching(query); }
  std::int32_t deleteItem(const KeychainQuery& query) override { return step(inner->deleteItem(query)); }
  std::int32_t add(const KeychainQuery& query, std::span<const std::uint8_t> data) override {
    return step(inner->add(query, data));
  }
  void afterChangesReachDisk(std::function<void()> done) override { inner->afterChangesReachDisk(std::move(done)); }
  std::int32_t step(std::int32_t status) {
    if (onStep) onStep();
    return status;
  }
  Keychain* inner = nullptr;
  std::function<void()> onStep;
};

// A model over the real hub (on a fake radio) and a file keychain in `folder`.
struct Start {
  explicit Start(const std::filesystem::path& folder, FsyncCall fsyncCall = BackgroundDiskSync::defaultFsync())
      : harness(&keychain), sync(harness.loop, std::move(fsyncCall)), file(folder, sync) {
    keychain.inner = &file;
    harness.makeHub = [this](const Pairing& pairing) -> std::unique_ptr<HubLink> {
      auto made = std::make_unique<HubBroadcaster>(harness.loop, factory, pairing);
      broadcaster = made.get();
      return std::make_unique<BroadcasterHubLink>(std::move(made));
    };
    harness.started();
    radio().changeState(PeripheralState::poweredOn);
    radio().finishAddingService();
  }
  FakePeripheral& radio() { return factory.latest(); }
  Uuid published() { return radio().services.back().uuid; }
  // A write from the phone, answered at once or none while pending.
  std::optional<FakePeripheral::Response> write(const Uuid& characteristic, const Bytes& sealed) {
    return radio().write({{0, phoneCentral, characteristic, 0, sealed}});
  }

  FakePeripheralFactory factory;  // outlives the model's hub
  SteppingKeychain keychain;
  ModelHarness harness;
  BackgroundDiskSync sync;
  FileKeychain file;
  HubBroadcaster* broadcaster = nullptr;  // owned by the model
  CentralId phoneCentral{7};
};

Bytes sealedOffer(const Pairing& under, const Pairing& offered, AbsoluteTime now) {
  const auto payload = encodeCodeOfferPayload(CodeOffer{offered.secret, DeviceKind::iPhone, now}, now);
  return *PrivateChannel::forPairing(under)->seal(*payload, MessageKind::codeOffer, now);
}

Bytes sealedReport(const Pairing& under, AbsoluteTime now) {
  const DeviceReport report{DeviceKind::iPhone, BatteryReading{55, ChargeState::onBattery, now}, {}, {}};
  return *PrivateChannel::forPairing(under)->seal(*phone::encodeReportPayload(report, now), MessageKind::phoneReport,
                                                  now);
}

// The child's life: take the offer and settle. Killed at step `killAt`; a
// byte goes down `answeredFd` as the answer leaves.
[[noreturn]] void takeOfferAndSettle(const std::filesystem::path& folder, const Pairing& old, const Pairing& offered,
                                     int killAt, int answeredFd) {
  int steps = 0;
  bool armed = false;
  const auto step = [&] {
    if (armed && ++steps == killAt) ::kill(::getpid(), SIGKILL);
  };
  Start start(folder, [&](int fd) {
    const int result = ::fsync(fd);
    step();
    return result;
  });
  start.keychain.onStep = step;
  start.radio().onRespondToWrite = [&] {
    if (::write(answeredFd, "A", 1) != 1) std::_Exit(3);
    step();
  };
  start.harness.model->addObserver([&](ModelField field) {
    if (field == ModelField::pairing) step();
  });
  if (start.harness.model->pairing() != old) std::_Exit(2);
  armed = true;
  ManualLoop& loop = start.harness.loop;
  start.write(HubBroadcaster::offerID, sealedOffer(old, offered, loop.now()));
  loop.advance(HubBroadcaster::kAlternationSeconds);  // the flush, the answer and the switch
  step();                                             // the phone reports under the new code
  start.write(HubBroadcaster::reportID, sealedReport(offered, loop.now()));
  std::_Exit(0);
}

TEST(OfferKillTest, AStartAfterAKillAtAnyStepLetsInThePhoneWithTheCodeItHolds) {
  testing::TempHome home;
  const auto folder = home.path() / "Keychain";
  const Pairing old{Bytes(32, 0x11), "Desk", DeviceKind::mac};
  const Pairing offered{Bytes(32, 0x42), "Mac", DeviceKind::mac};
  int kills = 0;
  int killsAfterTheAnswer = 0;
  for (int killAt = 1;; ++killAt) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    {
      CallingThreadDiskSync sync;
      FileKeychain keychain(folder, sync);
      ASSERT_FALSE(PairingStore(keychain, "app.voltaro.Test").save(old));
    }
    int answered[2];
    ASSERT_EQ(::pipe2(answered, O_CLOEXEC | O_NONBLOCK), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("TMPDIR", home.path().c_str(), 1);  // the child's homes go with ours
      takeOfferAndSettle(folder, old, offered, killAt, answered[1]);
    }
    ::close(answered[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    char byte = 0;
    const bool phoneMoved = ::read(answered[0], &byte, 1) == 1;
    ::close(answered[0]);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
    if (killed) ++kills;
    if (killed && phoneMoved) ++killsAfterTheAnswer;

    // A fresh start; the phone looks for the service of the code it holds.
    const Pairing& held = phoneMoved ? offered : old;
    Start start(folder);
    ManualLoop& loop = start.harness.loop;
    for (int turn = 0; turn < 3 && start.published() != serviceUUID(held); ++turn) {
      loop.advance(HubBroadcaster::kAlternationSeconds);
    }
    ASSERT_EQ(start.published(), serviceUUID(held));
    start.radio().finishAddingService();
    ASSERT_EQ(start.write(HubBroadcaster::reportID, sealedReport(held, loop.now()))->result, AttResult::success);
    const auto stored = start.harness.pairingStore.load();
    ASSERT_TRUE(stored.pairing);
    EXPECT_EQ(stored.pairing->secret, held.secret);
    EXPECT_FALSE(stored.offered);
    EXPECT_EQ(start.harness.model->pairing().secret, held.secret);
    if (!killed) break;
  }
  // Killed before and after the answer, and at every step of the settling.
  EXPECT_GE(kills - killsAfterTheAnswer, 3);
  EXPECT_GE(killsAfterTheAnswer, 5);
}

}  // namespace
}  // namespace voltaro
