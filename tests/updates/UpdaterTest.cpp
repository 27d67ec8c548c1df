/*
 * Drives an Updater through a fake controller and checks when it starts, what it lets the user do
 * and in which order it acts. The harness hands the updater callbacks that append to one shared
 * list of calls, and the fake controller gets the same list, so a single comparison proves the
 * order across all of them. Tests push state in through the controller's observer and read it back
 * from the updater. A last test covers the texts of the developer credit.
 */
#include "updates/Updater.h"

#include <gtest/gtest.h>

#include "updates/DeveloperCredit.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeUpdateController.h"

namespace voltaro {
namespace {

using testing::FakeUpdateController;

// The callbacks capture this, so a Harness has to stay where it was built; a copy or move would
// leave them writing to the old object.
struct Harness {
  explicit Harness(bool available, std::string releasePage = "") {
    Updater::Environment env;
    env.isAvailable = available;
    env.makeController = [this]() -> std::unique_ptr<UpdateController> {
      ++made;
      auto fake = std::make_unique<FakeUpdateController>(calls);
      // The raw pointer is taken before ownership passes to the caller, since the tests still need
      // to reach the observer afterwards.
      controller = fake.get();
      return fake;
    };
    env.releasePage = std::move(releasePage);
    env.bringToFront = [this] { calls.push_back("front"); };
    env.openPage = [this](const std::string& page) { calls.push_back("open " + page); };
    updater = std::make_unique<Updater>(std::move(env));
  }
  std::vector<std::string> calls;
  FakeUpdateController* controller = nullptr;
  int made = 0;
  std::unique_ptr<Updater> updater;
};

TEST(UpdaterTest, UnavailableCopyStaysInert) {
  for (const std::string page : {"", "https://example.org/releases"}) {
    Harness h(false, page);
    h.updater->start();
    EXPECT_EQ(h.made, 0);
    EXPECT_FALSE(h.updater->canCheckForUpdates());
    h.updater->setInstallsAutomatically(true);
    h.updater->setChecksAutomatically(true);
    EXPECT_FALSE(h.updater->checksAutomatically());
    EXPECT_FALSE(h.updater->installsAutomatically());
    // Without a release page the button does nothing and is disabled.
    EXPECT_EQ(h.updater->checkButtonEnabled(), !page.empty());
    h.updater->checkNow();
    // The page is the only way out for an unavailable copy: with one, checkNow opens it, and
    // without one nothing at all is recorded.
    EXPECT_EQ(h.calls, page.empty() ? std::vector<std::string>{} : std::vector<std::string>{"open " + page});
  }
}

TEST(UpdaterTest, StartsOnceFollowsTheCanCheckFlagAndChecksInFront) {
  Harness h(true);
  int changes = 0;
  h.updater->onChange = [&] { ++changes; };
  h.updater->start();
  h.updater->start();
  EXPECT_EQ(h.made, 1);
  EXPECT_TRUE(h.updater->canCheckForUpdates());
  h.controller->observer(false);
  EXPECT_FALSE(h.updater->canCheckForUpdates());
  // Two starts and one observer call give exactly two notifications, so the repeated start adds
  // none of its own.
  EXPECT_EQ(changes, 2);
  h.controller->observer(true);
  h.updater->checkNow();
  // The second start leaves no trace, and "front" has to come before "check".
  EXPECT_EQ(h.calls, (std::vector<std::string>{"start", "front", "check"}));
}

TEST(UpdaterTest, AutomaticSwitchesAreCoupled) {
  Harness h(true);
  h.updater->start();
  h.updater->setInstallsAutomatically(true);
  EXPECT_TRUE(h.updater->checksAutomatically());
  EXPECT_TRUE(h.updater->installsAutomatically());
  // Switching checks off takes installs with it, and switching checks on again does not bring
  // installs back.
  h.updater->setChecksAutomatically(false);
  EXPECT_FALSE(h.updater->installsAutomatically());
  h.updater->setChecksAutomatically(true);
  EXPECT_TRUE(h.updater->checksAutomatically());
  EXPECT_FALSE(h.updater->installsAutomatically());
}

TEST(UpdaterTest, AbortedCycleIsLogged) {
  ScopedLogCapture logs;
  Harness h(true);
  h.updater->updateCycleAborted("The feed is gone.");
  EXPECT_TRUE(logs.sink().contains("Updater", LogLevel::error, "Update check stopped: The feed is gone."));
}

TEST(DeveloperCreditTest, NameDomainAndVersionLine) {
  DeveloperCredit credit = developerCredit("Ada Works", "https://ada.example/about?x", std::string("2.1"));
  EXPECT_EQ(credit.name, "ADA WORKS");
  // Scheme, path and query are dropped, which leaves the bare host.
  EXPECT_EQ(credit.domain, "ada.example");
  EXPECT_EQ(credit.line, "Voltaro \u00B7 Version 2.1");
  // Without a version the line falls back to 1.0.
  EXPECT_EQ(developerCredit("x", "", std::nullopt).line, "Voltaro \u00B7 Version 1.0");
}

}  // namespace
}  // namespace voltaro
