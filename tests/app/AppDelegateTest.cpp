/*
 * Runs the application's launch against fakes and checks the order of its steps and that they
 * happen once. The delegate gets its parts from the functions in LaunchSteps; these, the model and
 * the update controller write lines into one shared journal, which the test then reads as a
 * sequence. A second test uses the real autostart login item in a temporary home to see when its
 * entry is written over several launches.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "linux/system/XdgAutostartLoginItem.h"
#include "testing/MemoryLogSink.h"
#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakeHelperConnector.h"
#include "tests/support/FakeHelperService.h"
#include "tests/support/FakeLoginItemService.h"
#include "tests/support/FakeProcessRunner.h"
#include "tests/support/FakeStatusPanel.h"
#include "tests/support/FakeSystemLowPowerState.h"
#include "tests/support/FakeTrayItem.h"
#include "tests/support/TempHome.h"

namespace voltaro {
namespace {

using testing::FakeLoginItemService;
using testing::ModelHarness;
using Strings = std::vector<std::string>;

// Writes its start into the journal it is given, so it can be placed among the other launch steps.
// The journal is held by reference and has to outlive the controller.
class StartCountingController final : public UpdateController {
 public:
  explicit StartCountingController(Strings& journal) : journal_(journal) {}
  void observeCanCheck(std::function<void(bool)> onValue) override { onValue(false); }
  void start() override { journal_.push_back("updater.start"); }
  bool automaticallyChecks() const override { return false; }
  void setAutomaticallyChecks(bool) override {}
  bool automaticallyDownloads() const override { return false; }
  void setAutomaticallyDownloads(bool) override {}
  void checkForUpdates() override {}

 private:
  Strings& journal_;
};

// The launch over a model of fakes, a fake tray and panel, and a login item
// over whichever service the test gives.
class AppDelegateTest : public ::testing::Test {
 protected:
  AppDelegateTest() {
    // The answer is prepared before LowPowerMode is built, so it is there whenever the tool is
    // first run.
    runner.answerOutput("/tool", "lowpowermode 0\n");
    lowPower = std::make_unique<LowPowerMode>(
        LowPowerMode::Dependencies{h.defaults, helper, connector, lowPowerSystem, runner, "/tool"});
    // The reading has to be in place before the launch, because the tray title is checked right
    // after it.
    h.setBattery(64, ChargeState::onBattery);
    Updater::Environment environment;
    environment.isAvailable = true;
    environment.makeController = [this] { return std::make_unique<StartCountingController>(h.journal); };
    updater = std::make_unique<Updater>(std::move(environment));
  }

  // The steps refer to loginItem and to the fixture, so both have to outlive the delegate.
  AppDelegate makeDelegate(LoginItem& loginItem) {
    return AppDelegate(LaunchSteps{
        [this]() -> MacModel& {
          h.journal.push_back("model.make");
          return h.make();
        },
        [this](MacModel& model) {
          h.journal.push_back("statusItem");
          return std::make_unique<StatusItemController>(
              StatusItemDependencies{h.loop, h.defaults, model, *lowPower, tray, panel});
        },
        [this, &loginItem]() -> LoginItem& {
          h.journal.push_back("loginItem");
          return loginItem;
        },
        [this]() -> Updater& { return *updater; },
    });
  }

  // The launch's steps and the model's start among the journal's lines.
  Strings launchSteps() const {
    // The journal can hold other lines too, so just those that matter for the order are kept. A
    // new launch step has to be named in this filter, or the order check will not see it.
    Strings steps;
    std::copy_if(h.journal.begin(), h.journal.end(), std::back_inserter(steps), [](const std::string& line) {
      return line == "model.make" || line == "hub.start" || line == "statusItem" || line == "loginItem" ||
             line.starts_with("updater");
    });
    return steps;
  }

  // Declared first, so logging is captured while the other members are built and until they are
  // gone.
  ScopedLogCapture logs;
  ModelHarness h;
  testing::FakeHelperService helper;
  testing::FakeHelperConnector connector;
  testing::FakeSystemLowPowerState lowPowerSystem;
  FakeProcessRunner runner;
  // A pointer, because it is built in the constructor's body once the runner has its answer. It
  // follows the fakes it is built from, so it is destroyed before them.
  std::unique_ptr<LowPowerMode> lowPower;
  testing::FakeStatusPanel panel;
  testing::FakeTrayItem tray;
  std::unique_ptr<Updater> updater;
};

TEST_F(AppDelegateTest, StartsModelThenStatusItemThenLoginItemThenUpdaterOnce) {
  FakeLoginItemService service;
  LoginItem loginItem(service, h.defaults, true);
  AppDelegate delegate = makeDelegate(loginItem);
  // There is no status item until the launch has run.
  EXPECT_EQ(delegate.statusItem(), nullptr);

  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(launchSteps(), (Strings{"model.make", "hub.start", "statusItem", "loginItem", "updater.start"}));
  ASSERT_NE(delegate.statusItem(), nullptr);
  // The item was made over a started model and drew its reading at once.
  ASSERT_EQ(tray.images.size(), 1u);
  // The single image already shows 64%, the level set in the constructor. An item made before the
  // model started could have drawn once without a reading and then again.
  EXPECT_EQ(tray.images.back().title, "64%");
  EXPECT_EQ(service.registerCalls, 1);

  // A repeated launch call must do nothing: no second model and no second registration.
  delegate.applicationDidFinishLaunching();
  EXPECT_EQ(std::count(h.journal.begin(), h.journal.end(), "model.make"), 1);
  EXPECT_EQ(service.registerCalls, 1);
}

TEST_F(AppDelegateTest, OnlyAnInstalledCopysFirstLaunchWritesTheAutostartEntry) {
  struct Case {
    const char* name;
    bool isInstalled;
    bool writesEntry;
  };
  const Case cases[] = {{"installed", true, true}, {"build folder", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    const std::filesystem::path executable = "/usr/bin/VoltaroMac";
    XdgAutostartLoginItem service(home.configHome() / "autostart", "app.voltaro.VoltaroMac", executable);
    // The defaults and the service live outside the launch loop, as they carry what lasts from one
    // launch to the next: the flag and the entry file.
    MemoryUserDefaults defaults;
    const std::filesystem::path entry = *service.entryPath();

    // Three launches, each with its own delegate, as three processes would.
    for (int launch = 1; launch <= 3; ++launch) {
      ModelHarness model;
      LoginItem loginItem(service, defaults, c.isInstalled);
      // No tray is needed here, so the status item step returns null, which the delegate has to
      // accept.
      AppDelegate delegate(LaunchSteps{[&]() -> MacModel& { return model.make(); },
                                       [](MacModel&) { return std::unique_ptr<StatusItemController>(); },
                                       [&]() -> LoginItem& { return loginItem; },
                                       [this]() -> Updater& { return *updater; }});
      delegate.applicationDidFinishLaunching();
      if (launch == 1) {
        EXPECT_EQ(std::filesystem::exists(entry), c.writesEntry);
        // This flag is what stops launches 2 and 3 from writing the entry again. A copy in a build
        // folder leaves it unset, so it does not use up the first launch of an installed one.
        EXPECT_EQ(defaults.boolValue(std::string(kDidTurnOnLoginItemKey), false), c.isInstalled);
        // The user takes the login item away; later launches leave it so.
        std::filesystem::remove(entry);
      }
    }
    // For the installed copy this shows that the removed entry did not come back, for the build
    // folder that none was written in any launch.
    EXPECT_FALSE(std::filesystem::exists(entry));
  }
}

}  // namespace
}  // namespace voltaro
