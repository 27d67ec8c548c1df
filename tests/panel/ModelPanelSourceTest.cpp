/*
 * Connects a ModelPanelSource to a model harness and fake services, and checks that the panel's
 * inputs, its change reports and its actions pass through. inputs() gathers the current state on
 * each call, while onChange announces that a new call is worthwhile. make() wires the callbacks to
 * counters in the fixture, so a test acts on a service and then looks at the counters or at fresh
 * inputs.
 */
#include "panel/ModelPanelSource.h"

#include <gtest/gtest.h>

#include "tests/coordinator/ModelFixture.h"
#include "tests/support/FakeHelperConnector.h"
#include "tests/support/FakeHelperService.h"
#include "tests/support/FakeSettingsPages.h"
#include "tests/support/FakeSystemLowPowerState.h"
#include "tests/system/RecordingProcessRunner.h"

namespace voltaro {
namespace {

using testing::FakeSettingsPages;

class ModelPanelSourceTest : public ::testing::Test {
 protected:
  ModelPanelSourceTest() {
    // The canned output is in place before LowPowerMode is built, so it holds for whatever the
    // runner is asked from then on.
    runner.outcome.output = "Currently in use:\n lowpowermode         0\n";
    lowPower = std::make_unique<LowPowerMode>(LowPowerMode::Dependencies{
        harness.defaults, service, connector, system, runner, "/usr/libexec/tool"});
    harness.started();
  }

  std::unique_ptr<ModelPanelSource> make() {
    auto source = std::make_unique<ModelPanelSource>(ModelPanelSourceDependencies{
        *harness.model, harness.battery, harness.history, harness.defaults, *lowPower, pages,
        [this] { ++approvals; }, [this] { ++quits; }});
    // Attached after construction, so the count covers what happens from here on.
    source->onChange = [this] { ++changes; };
    return source;
  }

  testing::ModelHarness harness;
  testing::FakeHelperService service;
  testing::FakeHelperConnector connector;
  testing::FakeSystemLowPowerState system;
  testing::RecordingProcessRunner runner;
  // Declared after the services it is given, so it is destroyed before them.
  std::unique_ptr<LowPowerMode> lowPower;
  FakeSettingsPages pages;
  int approvals = 0;
  int quits = 0;
  int changes = 0;
};

TEST_F(ModelPanelSourceTest, InputsComeFromTheModelServicesAndDefaults) {
  auto source = make();
  PanelInputs in = source->inputs();
  ASSERT_TRUE(in.macReading);
  EXPECT_EQ(in.macReading->level, 80);
  EXPECT_EQ(in.settings, harness.model->settings());
  EXPECT_TRUE(in.lowPower.isSupported);
  EXPECT_TRUE(in.showsTimeLeft);
  EXPECT_FALSE(in.showsOtherTimesLeft);
  EXPECT_TRUE(in.canOpenBluetoothSettings);
  ASSERT_TRUE(source->macTimeEstimate());

  harness.defaults.set(kShowsTimeLeftKey, false);
  // The setter writes through to the defaults, which the next line proves; the following inputs()
  // call picks up both this and the value set directly above.
  source->setShowsOtherTimesLeft(true);
  EXPECT_EQ(harness.defaults.boolValue(kShowsOtherTimesLeftKey), true);
  // With the battery page as the openable one, the Bluetooth page cannot be opened and the panel
  // must not offer it.
  pages.openable = SettingsPage::battery;
  in = source->inputs();
  EXPECT_FALSE(in.showsTimeLeft);
  EXPECT_TRUE(in.showsOtherTimesLeft);
  EXPECT_FALSE(in.canOpenBluetoothSettings);
}

TEST_F(ModelPanelSourceTest, TheChartsPointsComeFromTheHistory) {
  auto source = make();
  const HistoryKey phone = HistoryKey::of(DeviceKind::iPhone);
  // A device without points has no key, and asking for its points gives an empty list and not an
  // error.
  EXPECT_FALSE(source->inputs().historyKeys.contains(phone));
  EXPECT_TRUE(source->historyPoints(phone).empty());
  const BatteryReading reading{50, ChargeState::onBattery, harness.loop.now() + 1};
  harness.history.record(reading, DeviceKind::iPhone);
  EXPECT_TRUE(source->inputs().historyKeys.contains(phone));
  EXPECT_EQ(source->historyPoints(phone), (std::vector<HistoryPoint>{{reading.updatedAt, 50, false}}));
}

TEST_F(ModelPanelSourceTest, ChangesAreReportedUntilTheSourceGoes) {
  auto source = make();
  harness.model->setFlag(MacModel::Flag::showsAccessories, false);
  // One change may be announced more than once, so the checks ask for growth and not for an exact
  // count.
  EXPECT_GE(changes, 1);
  const int afterModel = changes;
  harness.history.record(BatteryReading{50, ChargeState::onBattery, harness.loop.now() + 1}, DeviceKind::iPhone);
  EXPECT_GT(changes, afterModel);

  // The model and history outlive the source. A subscription left behind would call into a
  // destroyed object, so the source must let go of them when it is destroyed.
  source.reset();
  const int before = changes;
  // Flips the flag back, so the model really does change; setting the same value again might prove
  // nothing.
  harness.model->setFlag(MacModel::Flag::showsAccessories, true);
  EXPECT_EQ(changes, before);
}

TEST_F(ModelPanelSourceTest, TheApprovalRowGoesOnceAnAdministratorEnablesTheHelper) {
  // Approval is already pending when the source is made, so the first inputs must show it without
  // any change event.
  service.changeFromOutside(ServiceStatus::requiresApproval);
  auto source = make();
  ASSERT_TRUE(source->inputs().lowPower.needsApproval);
  ASSERT_TRUE(panelList(source->inputs(), std::nullopt, 0).footer.approvalText);
  const int before = changes;
  service.changeFromOutside(ServiceStatus::enabled);
  // The panel learns of the approval through onChange; nothing here asks for a refresh.
  EXPECT_GT(changes, before);
  EXPECT_FALSE(source->inputs().lowPower.needsApproval);
  EXPECT_FALSE(panelList(source->inputs(), std::nullopt, 0).footer.approvalText);
}

TEST_F(ModelPanelSourceTest, ActionsReachTheirServices) {
  auto source = make();
  source->openBluetoothSettings();
  EXPECT_EQ(pages.opened, std::vector<SettingsPage>{SettingsPage::bluetooth});
  source->openLowPowerApproval();
  source->quit();
  EXPECT_EQ(approvals, 1);
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace voltaro
