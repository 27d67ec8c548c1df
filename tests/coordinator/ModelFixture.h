#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coordinator/MacModel.h"
#include "model/GroupStore.h"
#include "testing/ManualLoop.h"
#include "testing/MemoryLogSink.h"
#include "tests/support/FakeHubLink.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeModelPorts.h"
#include "tests/support/FakeNotificationCenter.h"
#include "tests/support/FakePowerChangeSource.h"
#include "tests/support/FakePowerSourceProvider.h"
#include "tests/support/FakeWidgetCenter.h"
#include "tests/support/TempHome.h"

namespace voltaro::testing {

inline constexpr AbsoluteTime kStart = 800000000;

// A model over fakes in a temporary home. `journal` collects, in order, what
// the model did to its collaborators: "hub.push", "history", "lowPower.evaluate",
// "model.<field>" (with " pending" when a widget reload was pending then) ...
struct ModelHarness {
  ModelHarness() : ModelHarness(nullptr) {}
  // With `store`, the pairing store keeps its items there instead of `keychain`.
  explicit ModelHarness(Keychain* store) : storeKeychain(store != nullptr ? store : &keychain) {
    history.addObserver([this] { journal.push_back("history"); });
    lowPower.onEvaluate = [this] { journal.push_back("notifier.queries=" + std::to_string(notifications.statusQueries)); };
    setBattery(80, ChargeState::onBattery);
  }

  // The internal battery the next read sees; a level below 0 removes it.
  void setBattery(std::int64_t level, ChargeState state) {
    if (level < 0) {
      provider.sources = std::vector<std::optional<PowerDictionary>>{};
      return;
    }
    PowerDictionary source = {{"Type", "InternalBattery"}, {"Current Capacity", level}, {"Max Capacity", 100}};
    if (state != ChargeState::onBattery) source.insert_or_assign("Power Source State", PowerValue("AC Power"));
    if (state == ChargeState::charging) source.insert_or_assign("Is Charging", PowerValue(true));
    if (state == ChargeState::full) source.insert_or_assign("Is Charged", PowerValue(true));
    provider.sources = std::vector<std::optional<PowerDictionary>>{source};
  }

  MacModel& make() {
    MacModelDependencies deps{loop,          info,     defaults, battery,       powerChanges, pairingStore,
                              [this](const Pairing& pairing) -> std::unique_ptr<HubLink> {
                                if (makeHub) return makeHub(pairing);
                                auto made = std::make_unique<FakeHubLink>(pairing, &journal);
                                hub = made.get();
                                return made;
                              },
                              accessories,   history,  lowPower, notifications, widgets,      computerName,
                              wake,          activity,      diskSync,
                              desktopDevices};
    model = std::make_unique<MacModel>(std::move(deps));
    model->addObserver([this](ModelField field) {
      static const char* names[] = {"reading", "bluetoothStatus", "pairing", "hasPairedPhone",
                                    "isPairingSaved", "settings", "snapshot",
                                    "desktopLacksBatteryReports"};
      journal.push_back(std::string("model.") + names[static_cast<int>(field)] +
                        (model->widgetRefresher().isReloadPending() ? " pending" : ""));
    });
    return *model;
  }

  // Makes and starts the model, answers the first accessory read with
  // `first` and lets the first widget reload happen; the journal starts empty.
  MacModel& started(std::optional<std::vector<Accessory>> first = std::vector<Accessory>{}) {
    make().start();
    loop.runUntilIdle();
    accessories.deliver(std::move(first));
    loop.advance(5);
    journal.clear();
    return *model;
  }

  bool reloadPending() const { return model->widgetRefresher().isReloadPending(); }

  // Moves time so that the last widget reload lies `age` seconds back.
  void ageLastReload(double age) {
    const double elapsed = loop.now() - model->widgetRefresher().lastReload();
    ASSERT_LE(elapsed, age);
    loop.advance(age - elapsed);
    journal.clear();
  }

  std::vector<std::string> journal;
  TempHome home;
  ManualLoop loop{kStart};
  BackgroundDiskSync diskSync{loop};
  AppInfo info{"app.voltaro.Test", "1.0", "group.voltaro.test"};
  FakePowerSourceProvider provider;
  MacBattery battery{provider, loop};
  MemoryUserDefaults defaults;
  FakePowerChangeSource powerChanges;
  FakeKeychain keychain;
  Keychain* storeKeychain;  // non-owned
  PairingStore pairingStore{*storeKeychain, "app.voltaro.Test"};
  FakeAccessoryReader accessories{&journal};
  BatteryHistory history{loop, std::nullopt, diskSync};
  FakeLowPowerControl lowPower{&journal};
  FakeNotificationCenter notifications{loop};
  FakeWidgetCenter widgets{loop};
  FakeComputerName computerName;
  FakeWakeSource wake{&journal};
  FakeProcessActivity activity{&journal};
  DesktopDeviceSource* desktopDevices = nullptr;  // non-owned; none: no desktop devices
  FakeHubLink* hub = nullptr;  // owned by the model
  // Makes the model's hub in place of a FakeHubLink (`hub` then stays null).
  std::function<std::unique_ptr<HubLink>(const Pairing&)> makeHub;
  std::unique_ptr<MacModel> model;
};

// The answer an offer got so far: none while it is still pending.
inline std::shared_ptr<std::optional<bool>> offerCode(
    const std::function<void(const CodeOffer&, std::function<void(bool)>)>& onCodeOffer, const CodeOffer& offer) {
  auto answered = std::make_shared<std::optional<bool>>();
  onCodeOffer(offer, [answered](bool taken) { *answered = taken; });
  return answered;
}
inline std::optional<bool> answerTo(MacModel& model, const CodeOffer& offer) {
  return *offerCode([&](const CodeOffer& o, std::function<void(bool)> answer) { model.considerCodeOffer(o, answer); },
                    offer);
}

// Checks that `action` asks for a widget reload with a minimum age of exactly
// `delay`: with the last reload `delay` seconds back a reload is pending, one
// second less and none is. `setup` runs on a started harness first.
template <typename Setup, typename Action>
void expectReloadDelay(double delay, Setup setup, Action action) {
  // A delay of 0 must also pass just below the smallest other delay (300 s).
  const std::vector<std::pair<double, bool>> probes =
      delay == 0 ? std::vector<std::pair<double, bool>>{{299, true}}
                 : std::vector<std::pair<double, bool>>{{delay - 1, false}, {delay, true}};
  for (const auto& [age, pending] : probes) {
    SCOPED_TRACE("last reload " + std::to_string(age) + " s back");
    ModelHarness h;
    setup(h);
    h.ageLastReload(age);
    action(h);
    EXPECT_EQ(h.reloadPending(), pending);
  }
}

inline Accessory accessory(std::string name, std::int64_t level) {
  Accessory made;
  made.name = std::move(name);
  made.level = level;
  return made;
}

}  // namespace voltaro::testing
